// Lays out the HUD of ui_layer_program_test.py with yoga-layout (Yoga built for JavaScript) and prints the
// boxes of its leaf panels as JSON: {name: [left, top, width, height]} in the layer's coordinates.
//   node hud_oracle.mjs YOGA_LAYOUT_DIR TREE_JSON
// TREE_JSON: {width, height, root: node}; node: {name, style: {...}, measure: [w, h] | null, children: [...]}.
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";

const [dir, treeFile] = process.argv.slice(2);
const Yoga = (await import(pathToFileURL(path.join(dir, "dist", "src", "index.js")).href)).default;
const tree = JSON.parse(readFileSync(treeFile, "utf8"));
const config = Yoga.Config.create();
config.setPointScaleFactor(1);

const setters = {
  flexDirection: (n, v) => n.setFlexDirection(v),
  alignItems: (n, v) => n.setAlignItems(v),
  width: (n, v) => n.setWidth(v),
  height: (n, v) => n.setHeight(v),
  flexGrow: (n, v) => n.setFlexGrow(v),
  flexShrink: (n, v) => n.setFlexShrink(v),
  gapColumn: (n, v) => n.setGap(Yoga.GUTTER_COLUMN, v),
  paddingLeft: (n, v) => n.setPadding(Yoga.EDGE_LEFT, v),
  paddingTop: (n, v) => n.setPadding(Yoga.EDGE_TOP, v),
};

function build(desc) {
  const node = Yoga.Node.create(config);
  for (const [key, value] of Object.entries(desc.style || {})) setters[key](node, value);
  if (desc.measure) {
    const [w, h] = desc.measure;
    node.setMeasureFunc((width, widthMode, height, heightMode) => {
      const pick = (mode, given, measured) =>
        mode === Yoga.MEASURE_MODE_EXACTLY ? given : mode === Yoga.MEASURE_MODE_AT_MOST ? Math.min(given, measured) : measured;
      return { width: pick(widthMode, width, w), height: pick(heightMode, height, h) };
    });
  }
  desc.node = node;
  (desc.children || []).forEach((child, i) => node.insertChild(build(child), i));
  return node;
}

const root = build(tree.root);
root.calculateLayout(tree.width, tree.height, Yoga.DIRECTION_LTR);
const boxes = {};
function walk(desc, left, top) {
  const node = desc.node;
  const l = left + node.getComputedLeft(), t = top + node.getComputedTop();
  boxes[desc.name] = [l, t, node.getComputedWidth(), node.getComputedHeight()];
  for (const child of desc.children || []) walk(child, l, t);
}
walk(tree.root, 0, 0);
console.log(JSON.stringify(boxes));
