// The WebSocket game's second client: node's ws package (an implementation we did not write). Sends each text
// given on the command line, waits for the message that comes back before the next, prints it as
// "text:WORDS" or "binary:HEX", then closes and prints "closed CODE".
//   node ws_node_client.js URL TEXT...
const WebSocket = require("ws");

const [url, ...texts] = process.argv.slice(2);
const socket = new WebSocket(url);
let next = 0;
const sendNext = () => {
  if (next < texts.length) {
    socket.send(texts[next++]);
  } else {
    socket.close(1000);
  }
};
socket.on("open", sendNext);
socket.on("message", (data, isBinary) => {
  console.log(isBinary ? "binary:" + Buffer.from(data).toString("hex") : "text:" + data.toString());
  sendNext();
});
socket.on("close", (code) => console.log("closed " + code));
socket.on("error", (error) => {
  console.log("error " + error.message);
  process.exitCode = 1;
});
setTimeout(() => {
  console.log("timed out");
  process.exit(1);
}, 20000).unref();
