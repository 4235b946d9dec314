// The strings program: a game's JavaScript calling String and RegExp builtins. strings_program_test.py
// runs its compiled form in a packed game and compares the lines with the ones node prints for this source.
function out(v) { console.log("out: " + v); }
// Property reads of strings from one site each, as String.prototype changes under them.
function reads(s) { return s.length + ":" + s.tag + ":" + s.charCodeAt(1); }
function tagGetter() { return this.length * 10; }
function hashCharCodeAt(i) { return "#" + i; }
function primitiveReads() {
  var line = reads("abc") + " " + reads("h\u00e9\u{1F600}") + " " + reads(new String("wrapped"));
  String.prototype.tag = 1;
  line += " " + reads("abc");
  String.prototype.tag = 2;
  line += " " + reads("xy");
  delete String.prototype.tag;
  String.prototype.other = 2;
  line += " " + reads("xy");
  Object.defineProperty(String.prototype, "tag", { get: tagGetter, configurable: true });
  line += " " + reads("abcd");
  var charCodeAt = String.prototype.charCodeAt;
  String.prototype.charCodeAt = hashCharCodeAt;
  line += " " + reads("xy");
  String.prototype.charCodeAt = charCodeAt;
  return line + " " + reads("xyz");
}
function main() {
  var s = "a,b,,c";
  out(s.split(",").length);
  out("abc".replace("b", "[$&$`$'$$]"));
  out("a1b22c333".replace(new RegExp("\\d+", "g"), "#"));
  out("  padded ".trim().padStart(8, "*"));
  out("Hello".toUpperCase() + "hello".charAt(1) + "hello".indexOf("l"));
  out(new RegExp("(\\w+)@(\\w+)").exec("mail bob@host now")[2]);
  out("x".repeat(3) + String.fromCharCode(72, 105));
  out("a-b-c".split(new RegExp("-"), 2).join("+"));
  out("abcdef".slice(-3, -1) + "abcdef".substring(4, 1) + "abc".length);
  out("mississippi".match(new RegExp("ss", "g")).length + ":" + "mississippi".search(new RegExp("p")));
  out(primitiveReads());
}
main();
