// The oracle of flexpanel_program_test.py: builds the HUD tree of the UI layer test (hud_oracle.mjs's format)
// and a flex panel from a node description with yoga-layout, inserts the panel under the HUD's root, lays
// the tree out and prints what the game prints: the panel's description read back through yoga-layout's
// getters, then each named node's box with its ancestors' offsets added, as "m: " lines of JSON.
//   node flexpanel_oracle.mjs YOGA_LAYOUT_DIR INPUT_JSON
// INPUT_JSON: {width, height, hud: node, insert_index, description, sprites: [[w, h], ...], names: [...]}.
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";

const [dir, inputFile] = process.argv.slice(2);
const Yoga = (await import(pathToFileURL(path.join(dir, "dist", "src", "index.js")).href)).default;
const input = JSON.parse(readFileSync(inputFile, "utf8"));
const config = Yoga.Config.create();
config.setPointScaleFactor(1);
// yoga-layout hands out a new wrapper for a node at each call, so the trees are kept here as records:
// {node, name, elements (the structs the game writes back), children, parent}.
function record(node, name, parent) {
  return { node, name, elements: null, children: [], parent };
}

// A leaf panel measures the largest of its elements in each mode, as a UI layer's leaf containers do.
function measureBy(w, h) {
  return (width, widthMode, height, heightMode) => {
    const pick = (mode, given, measured) =>
      mode === Yoga.MEASURE_MODE_EXACTLY ? given : mode === Yoga.MEASURE_MODE_AT_MOST ? Math.min(given, measured) : measured;
    return { width: pick(widthMode, width, w), height: pick(heightMode, height, h) };
  };
}

// ---- The HUD, as hud_oracle.mjs builds it
const hudSetters = {
  flexDirection: (n, v) => n.setFlexDirection(v), alignItems: (n, v) => n.setAlignItems(v),
  width: (n, v) => n.setWidth(v), height: (n, v) => n.setHeight(v), flexGrow: (n, v) => n.setFlexGrow(v),
  flexShrink: (n, v) => n.setFlexShrink(v), gapColumn: (n, v) => n.setGap(Yoga.GUTTER_COLUMN, v),
  paddingLeft: (n, v) => n.setPadding(Yoga.EDGE_LEFT, v), paddingTop: (n, v) => n.setPadding(Yoga.EDGE_TOP, v),
};
function buildHud(desc, parent) {
  const node = Yoga.Node.create(config);
  const r = record(node, desc.name, parent);
  for (const [key, value] of Object.entries(desc.style || {})) hudSetters[key](node, value);
  if (desc.measure) node.setMeasureFunc(measureBy(...desc.measure));
  (desc.children || []).forEach((child, i) => {
    r.children.push(buildHud(child, r));
    node.insertChild(r.children[i].node, i);
  });
  return r;
}

// ---- A node description: the keys the test uses, with the description rules (names from their tables,
// lengths as numbers or "N%" text)
const tables = {
  flexDirection: { row: 2, "row-reverse": 3, column: 0, "column-reverse": 1 },
  align: { auto: 0, stretch: 4, center: 2, "flex-start": 1, "flex-end": 3, "space-between": 6,
           "space-around": 7, "space-evenly": 8 },
};
const length = (set, setPercent) => (n, v) =>
  typeof v === "string" && v.endsWith("%") ? setPercent(n, parseFloat(v)) : set(n, Number(v));
const descriptionKeys = {
  flexDirection: (n, v) => n.setFlexDirection(tables.flexDirection[v]),
  alignItems: (n, v) => n.setAlignItems(tables.align[v]),
  padding: length((n, v) => n.setPadding(Yoga.EDGE_ALL, v), (n, v) => n.setPaddingPercent(Yoga.EDGE_ALL, v)),
  marginTop: length((n, v) => n.setMargin(Yoga.EDGE_TOP, v), (n, v) => n.setMarginPercent(Yoga.EDGE_TOP, v)),
  gap: (n, v) => n.setGap(Yoga.GUTTER_ALL, Number(v)),
  width: length((n, v) => n.setWidth(v), (n, v) => n.setWidthPercent(v)),
  height: length((n, v) => n.setHeight(v), (n, v) => n.setHeightPercent(v)),
};
// The element struct's keys in the order the game writes a sprite, with the defaults a description leaves.
function spriteStruct(e) {
  return {
    type: "Sprite", flexVisible: e.flexVisible ?? true, flexAnchor: e.flexAnchor ?? "TopLeft",
    flexStretchWidth: e.flexStretchWidth ?? false, flexStretchHeight: e.flexStretchHeight ?? false,
    flexTileHorizontal: e.flexTileHorizontal ?? false, flexTileVertical: e.flexTileVertical ?? false,
    flexStretchKeepAspect: e.flexStretchKeepAspect ?? false, elementOrder: e.elementOrder ?? 0,
    spriteIndex: e.spriteIndex, spriteOffsetX: e.spriteOffsetX ?? 0, spriteOffsetY: e.spriteOffsetY ?? 0,
    spriteScaleX: e.spriteScaleX ?? 1, spriteScaleY: e.spriteScaleY ?? 1, spriteColour: e.spriteColour ?? -1,
    spriteImageSpeed: e.spriteImageSpeed ?? 1, spriteSpeedType: e.spriteSpeedType ?? 0,
    spriteImageIndex: e.spriteImageIndex ?? 0, spriteAngle: e.spriteAngle ?? 0, elementId: "(room element)",
  };
}
function buildDescription(desc, parent) {
  const node = Yoga.Node.create(config);
  const r = record(node, undefined, parent);
  for (const [key, value] of Object.entries(desc)) {
    if (key === "name") r.name = value;
    else if (key === "nodes") {
      value.forEach((child, i) => {
        r.children.push(buildDescription(child, r));
        node.insertChild(r.children[i].node, i);
      });
    } else if (key === "layerElements") r.elements = value.map(spriteStruct);
    else descriptionKeys[key](node, value);
  }
  const elements = desc.layerElements || [];
  if (!desc.nodes && elements.length) {
    const sizes = elements.map((e) => input.sprites[e.spriteIndex]);
    node.setMeasureFunc(measureBy(Math.max(...sizes.map((s) => s[0])), Math.max(...sizes.map((s) => s[1]))));
  }
  return r;
}

// ---- The struct of a node, read back through the getters
const nameOf = (table, value) => Object.keys(table).find((k) => table[k] === value) ?? "";
const alignNames = { ...tables.align };
const lengthValue = (v) => typeof v === "number" ? v : v.unit === Yoga.UNIT_POINT ? v.value : v.unit === Yoga.UNIT_PERCENT ? `${v.value}%` : undefined;
const edges = [["Left", Yoga.EDGE_LEFT], ["Right", Yoga.EDGE_RIGHT], ["Bottom", Yoga.EDGE_BOTTOM], ["Top", Yoga.EDGE_TOP],
               ["Start", Yoga.EDGE_START], ["End", Yoga.EDGE_END], ["Horizontal", Yoga.EDGE_HORIZONTAL],
               ["Vertical", Yoga.EDGE_VERTICAL], ["", Yoga.EDGE_ALL]];
function structOf(r) {
  const node = r.node;
  const s = {};
  const put = (key, value) => { if (value !== undefined && !Number.isNaN(value)) s[key] = value; };
  if (r.name !== undefined) s.name = r.name;
  if (node.getAlignContent() !== Yoga.ALIGN_FLEX_START) s.alignContent = nameOf(alignNames, node.getAlignContent());
  if (node.getAlignItems() !== Yoga.ALIGN_STRETCH) s.alignItems = nameOf(alignNames, node.getAlignItems());
  if (node.getAlignSelf() !== Yoga.ALIGN_AUTO) s.alignSelf = nameOf(alignNames, node.getAlignSelf());
  put("aspectRatio", node.getAspectRatio());
  if (node.getDisplay() !== Yoga.DISPLAY_FLEX) s.display = "none";
  if (node.getFlexGrow()) s.flexGrow = node.getFlexGrow();
  if (node.getFlexShrink()) s.flexShrink = node.getFlexShrink();
  put("flexBasis", lengthValue(node.getFlexBasis()));
  if (node.getFlexDirection() !== Yoga.FLEX_DIRECTION_COLUMN) s.flexDirection = nameOf(tables.flexDirection, node.getFlexDirection());
  if (node.getFlexWrap() !== Yoga.WRAP_NO_WRAP) s.flexWrap = ["no-wrap", "wrap", "wrap-reverse"][node.getFlexWrap()];
  for (const [key, gutter] of [["gapColumn", Yoga.GUTTER_COLUMN], ["gapRow", Yoga.GUTTER_ROW], ["gap", Yoga.GUTTER_ALL]]) {
    put(key, lengthValue(node.getGap(gutter)));
  }
  if (node.getJustifyContent() !== Yoga.JUSTIFY_FLEX_START) {
    s.justifyContent = ["flex-start", "center", "flex-end", "space-between", "space-around", "space-evenly"][node.getJustifyContent()];
  }
  if (node.getDirection() !== Yoga.DIRECTION_INHERIT) s.direction = ["inherit", "ltr", "rtl"][node.getDirection()];
  for (const [family, get] of [["margin", (e) => node.getMargin(e)], ["padding", (e) => node.getPadding(e)]]) {
    for (const [edge, e] of edges) put(family + edge, lengthValue(get(e)));
  }
  for (const [edge, e] of edges) put(edge ? edge[0].toLowerCase() + edge.slice(1) : "position", lengthValue(node.getPosition(e)));
  for (const [edge, e] of edges) put("border" + edge, node.getBorder(e));
  if (node.getPositionType() !== Yoga.POSITION_TYPE_RELATIVE) s.positionType = ["static", "relative", "absolute"][node.getPositionType()];
  for (const key of ["minWidth", "maxWidth", "minHeight", "maxHeight", "width", "height"]) {
    put(key, lengthValue(node["get" + key[0].toUpperCase() + key.slice(1)]()));
  }
  if (r.children.length > 0) s.nodes = r.children.map(structOf);
  // Inside a UI layer every node has a flex panel: with the description's elements, or none.
  s.layerElements = r.elements ?? [];
  s.clipContent = false;
  return s;
}

const hud = buildHud(input.hud, null);
const panel = buildDescription(input.description, hud);
hud.children.splice(input.insert_index, 0, panel);
hud.node.insertChild(panel.node, input.insert_index);
hud.node.calculateLayout(input.width, input.height, Yoga.DIRECTION_LTR);

console.log("m: struct " + JSON.stringify(structOf(panel)));
function find(r, name) {
  if (r.name === name) return r;
  for (const child of r.children) {
    const found = find(child, name);
    if (found) return found;
  }
  return null;
}
for (const name of input.names) {
  const r = find(hud, name);
  const node = r.node;
  let left = node.getComputedLeft(), top = node.getComputedTop();
  for (let a = r.parent; a; a = a.parent) {
    left += a.node.getComputedLeft();
    top += a.node.getComputedTop();
  }
  const box = { left, top, width: node.getComputedWidth(), height: node.getComputedHeight(),
                bottom: node.getComputedBottom(), right: node.getComputedRight() };
  for (const [key, e] of [["Left", Yoga.EDGE_LEFT], ["Right", Yoga.EDGE_RIGHT], ["Top", Yoga.EDGE_TOP], ["Bottom", Yoga.EDGE_BOTTOM]]) {
    box["padding" + key] = node.getComputedPadding(e);
  }
  for (const [key, e] of [["Left", Yoga.EDGE_LEFT], ["Right", Yoga.EDGE_RIGHT], ["Top", Yoga.EDGE_TOP], ["Bottom", Yoga.EDGE_BOTTOM]]) {
    box["margin" + key] = node.getComputedMargin(e);
  }
  console.log(`m: pos ${name} ` + JSON.stringify(box));
}
