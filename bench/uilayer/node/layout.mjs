// The peer of layout_bench.cpp: the same 300-panel tree laid out 1,000 times with yoga-layout@3.2.1, every
// leaf marked dirty before each layout. Prints the CPU time of the 1,000 layouts.
//   node layout.mjs YOGA_LAYOUT_DIR
import path from "node:path";
import { pathToFileURL } from "node:url";

const dir = process.argv[2];
const Yoga = (await import(pathToFileURL(path.join(dir, "dist", "src", "index.js")).href)).default;
const config = Yoga.Config.create();
config.setPointScaleFactor(1);

function container(node, direction, wrap) {
  node.setAlignItems(Yoga.ALIGN_FLEX_START);
  node.setFlexDirection(direction);
  node.setFlexWrap(wrap);
  node.setAlignContent(Yoga.ALIGN_FLEX_START);
  node.setGap(Yoga.GUTTER_ROW, 2);
  node.setGap(Yoga.GUTTER_COLUMN, 2);
  node.setDirection(Yoga.DIRECTION_LTR);
}

const root = Yoga.Node.create(config);
container(root, Yoga.FLEX_DIRECTION_COLUMN, Yoga.WRAP_NO_WRAP);
const row = Yoga.Node.create(config);
container(row, Yoga.FLEX_DIRECTION_ROW, Yoga.WRAP_WRAP);
row.setWidth(600);
row.setPositionType(Yoga.POSITION_TYPE_RELATIVE);
row.setFlexShrink(1);
root.insertChild(row, 0);
const leaves = [];
for (let i = 0; i < 299; ++i) {
  const leaf = Yoga.Node.create(config);
  container(leaf, Yoga.FLEX_DIRECTION_COLUMN, Yoga.WRAP_NO_WRAP);
  leaf.setWidth(20);
  leaf.setHeight(10);
  leaf.setPositionType(Yoga.POSITION_TYPE_RELATIVE);
  leaf.setFlexShrink(1);
  leaf.setMeasureFunc(() => ({ width: 0, height: 0 }));
  row.insertChild(leaf, i);
  leaves.push(leaf);
}

function frame() {
  for (const leaf of leaves) leaf.markDirty();
  root.calculateLayout(640, 480, Yoga.DIRECTION_LTR);
}
for (let i = 0; i < 50; ++i) frame();  // warm-up
const start = process.cpuUsage();
for (let i = 0; i < 1000; ++i) frame();
const used = process.cpuUsage(start);
console.log(`node layout ms ${(used.user + used.system) / 1000} (CPU for 1000 frames, last leaf top ${
  leaves[298].getComputedTop()})`);
