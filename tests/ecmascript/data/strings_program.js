// The strings program: a game's JavaScript calling String and RegExp builtins. strings_program_test.py
// runs its compiled form in a packed game and compares the lines with the ones node prints for this source.
function out(v) { console.log("out: " + v); }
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
}
main();
