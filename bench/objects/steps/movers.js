// The moving instances of steps_bench.py written the way a JavaScript game updates its entities: an array of
// objects with an update method (move, bounce at the room's edges) and an alarm that re-arms itself; with
// "noalarms" no alarm is ticked, and the end counts the movers and sums their x instead.
//   node --jitless movers.js COUNT STEPS [alarms|noalarms]
const count = Number(process.argv[2]), steps = Number(process.argv[3]);
const alarms = process.argv[4] !== "noalarms";
const W = 1024, H = 768, PERIOD = 30;
let fires = 0, xsum = 0;

class Mover {
  constructor(x, y) {
    this.x = x;
    this.y = y;
    this.dx = 1 + x % 3;
    this.dy = 1 + y % 2;
    this.alarm = 1 + x % PERIOD;
  }
  update() {
    this.x += this.dx;
    this.y += this.dy;
    if (this.x < 0 || this.x > W) this.dx = -this.dx;
    if (this.y < 0 || this.y > H) this.dy = -this.dy;
  }
  onAlarm() {
    fires += 1;
    xsum += this.x;
    this.alarm = PERIOD;
  }
  tick() {
    const a = this.alarm;
    if (a >= 0) {
      this.alarm = a - 1;
      if (a === 1) this.onAlarm();
    }
  }
}

const movers = [];
for (let i = 0; i < count; i++) movers.push(new Mover((i * 37) % W, (i * 91) % H));
if (alarms) {
  for (let s = 0; s < steps; s++) {
    for (const m of movers) m.update();
    for (const m of movers) m.tick();
  }
} else {
  for (let s = 0; s < steps; s++) {
    for (const m of movers) m.update();
  }
  for (const m of movers) {
    fires += 1;
    xsum += m.x;
  }
}
console.log(`fires: ${fires} sum: ${Math.floor(xsum)}`);
