// The peer of flexpanel_bench.cpp: the same 10,001-node description parsed from JSON text and built with
// yoga-layout@3.2.1 (each key through its setter), laid out 1,000 wide, every node's box read in a walk with
// getChild, then freed; 20 times after 5 warm-up runs. Prints the CPU time of the 20 runs and the sum of tops.
//   node flexpanel.mjs YOGA_LAYOUT_DIR
import path from "node:path";
import { pathToFileURL } from "node:url";

const dir = process.argv[2];
const Yoga = (await import(pathToFileURL(path.join(dir, "dist", "src", "index.js")).href)).default;
const config = Yoga.Config.create();
config.setPointScaleFactor(1);

const leaf = '{"width": 12, "height": 8, "marginLeft": 1, "paddingTop": "10%"}';
const column = '{"flexDirection": "column", "alignItems": "flex-start", "padding": 2, "nodes": [' +
  Array(99).fill(leaf).join(", ") + "]}";
const text = '{"name": "root", "flexDirection": "row", "flexWrap": "wrap", "gap": 3, "nodes": [' +
  Array(100).fill(column).join(", ") + "]}";

const names = { row: Yoga.FLEX_DIRECTION_ROW, column: Yoga.FLEX_DIRECTION_COLUMN, wrap: Yoga.WRAP_WRAP,
                "flex-start": Yoga.ALIGN_FLEX_START };
const keys = {
  name: () => {},
  flexDirection: (n, v) => n.setFlexDirection(names[v]),
  flexWrap: (n, v) => n.setFlexWrap(names[v]),
  alignItems: (n, v) => n.setAlignItems(names[v]),
  gap: (n, v) => n.setGap(Yoga.GUTTER_ALL, v),
  padding: (n, v) => n.setPadding(Yoga.EDGE_ALL, v),
  paddingTop: (n, v) => n.setPadding(Yoga.EDGE_TOP, v),
  marginLeft: (n, v) => n.setMargin(Yoga.EDGE_LEFT, v),
  width: (n, v) => n.setWidth(v),
  height: (n, v) => n.setHeight(v),
};
function build(desc) {
  const node = Yoga.Node.create(config);
  for (const [key, value] of Object.entries(desc)) {
    if (key === "nodes") value.forEach((child, i) => node.insertChild(build(child), i));
    else keys[key](node, value);
  }
  return node;
}
function read(node) {
  let sum = node.getComputedLayout().top;
  const count = node.getChildCount();
  for (let i = 0; i < count; ++i) sum += read(node.getChild(i));
  return sum;
}
function once() {
  const root = build(JSON.parse(text));
  root.calculateLayout(1000, undefined, Yoga.DIRECTION_INHERIT);
  const tops = read(root);
  root.freeRecursive();
  return tops;
}
for (let i = 0; i < 5; ++i) once();
const start = process.cpuUsage();
let tops = 0;
for (let i = 0; i < 20; ++i) tops = once();
const used = process.cpuUsage(start);
console.log(`node flexpanel ms ${((used.user + used.system) / 1000 / 20).toFixed(3)} per run, sum of tops ${tops}`);
