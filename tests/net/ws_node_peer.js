// The WebSocket tests' second client peer: Node's ws package (an implementation we did not write, fetched by
// scripts/fetch-ws.sh into the folder ZT_NODE_WS names), run with the steps ws_peer.py's client takes and
// reporting on standard output in the same words:
//   node ws_node_peer.js connect:URL STEP...
// Steps: text:WORDS  binary:HEX  recv  fragments:A,B,C (one message, a ping between the first two pieces whose
// pong must carry its payload)  stay:SECONDS (pinging every second; a ping unanswered for a second ends the
// connection)  close.
'use strict';
const WebSocket = require(process.env.ZT_NODE_WS);

const out = (line) => process.stdout.write(line + '\n');
const describe = (data, isBinary) => {
  if (!isBinary) {
    const text = data.toString('utf8');
    return text.length < 200 ? 'text:' + text : 'text:' + text.length;
  }
  return data.length < 200 ? 'binary:' + data.toString('hex') : 'binary:' + data.length;
};

const url = process.argv[2].slice('connect:'.length);
const steps = process.argv.slice(3);
const ws = new WebSocket(url, {maxPayload: 1 << 24});
const messages = [];
let waiting = null;
let closed = null;
ws.on('message', (data, isBinary) => {
  if (waiting) {
    const resolve = waiting;
    waiting = null;
    resolve(describe(data, isBinary));
  } else {
    messages.push(describe(data, isBinary));
  }
});
ws.on('close', (code) => {
  closed = code;
});
ws.on('error', (error) => out('error ' + error.message));

const next = () => messages.length ? Promise.resolve(messages.shift()) : new Promise((resolve, reject) => {
  waiting = resolve;
  setTimeout(() => reject(new Error('no message in 10 s')), 10000);
});
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pong = (payload) => new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error('no pong')), 10000);
  ws.once('pong', (data) => {
    clearTimeout(timer);
    resolve(data.toString() === payload);
  });
  ws.ping(payload);
});

async function run() {
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  for (const step of steps) {
    const colon = step.indexOf(':');
    const kind = colon < 0 ? step : step.slice(0, colon);
    const arg = colon < 0 ? '' : step.slice(colon + 1);
    if (kind === 'text') {
      ws.send(arg);
    } else if (kind === 'binary') {
      ws.send(Buffer.from(arg, 'hex'));
    } else if (kind === 'recv') {
      out(await next());
    } else if (kind === 'fragments') {
      const parts = arg.split(',');
      ws.send(parts[0], {fin: false});
      const answered = pong('ping-payload');
      parts.slice(1).forEach((part, i) => ws.send(part, {fin: i === parts.length - 2}));
      out((await answered) ? 'pong' : 'pong with another payload');
    } else if (kind === 'stay') {
      const end = Date.now() + Number(arg) * 1000;
      let alive = true;
      while (alive && Date.now() < end) {
        await sleep(1000);
        alive = await Promise.race([pong('keepalive'), sleep(1000).then(() => false)]);
        if (!alive) ws.terminate();
      }
      out(alive && ws.readyState === WebSocket.OPEN ? 'still open' : 'closed');
    } else if (kind === 'close') {
      ws.close(1000);
      while (closed === null) await sleep(10);
      out('closed ' + closed);
    }
  }
}

run().then(() => process.exit(0), (error) => {
  out('error ' + error.message);
  process.exit(1);
});
