#!/usr/bin/env python3
"""A packed game whose room creation code calls the compiled form of data/strings_program.js (its functions
written as the compiler emits them; out prints through show_debug_message) prints the lines node prints for
that source.

usage: js_strings_program_test.py TESSALUNE ZTPACK"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
SOURCE = os.path.join(here, "data", "strings_program.js")

MODULE = program_checks.JS_OUT_FUNCTION + r"""
.function reads js
.params 1
.reg %self
.reg %other
.reg %global
.temp %s
.temp %t
.temp %u
.temp %f
.const #colon string ":"
.const #one int32 1
.const #length name "length"
.const #tag name "tag"
.const #charCodeAt name "charCodeAt"
.block
  arginit %s, 0
  pget %t, %s, #length
  ldc %u, #colon
  add %t, %t, %u
  pget %u, %s, #tag
  add %t, %t, %u
  ldc %u, #colon
  add %t, %t, %u
  pget %f, %s, #charCodeAt
  ldc %u, #one
  call %u, %f, %s, %u
  add %t, %t, %u
  ret %t

.function tagGetter js
.reg %self
.reg %other
.reg %global
.temp %t
.temp %u
.const #ten int32 10
.const #length name "length"
.block
  pget %t, %self, #length
  ldc %u, #ten
  mul %t, %t, %u
  ret %t

.function hashCharCodeAt js
.params 1
.reg %self
.reg %other
.reg %global
.temp %i
.temp %t
.const #hash string "#"
.block
  arginit %i, 0
  ldc %t, #hash
  add %t, %t, %i
  ret %t

.function primitiveReads js
.reg %self
.reg %other
.reg %global
.temp %g
.temp %line
.temp %sp
.temp %string
.temp %p
.temp %t
.temp %u
.temp %v
.temp %w
.temp %saved
.const #reads link "reads"
.const #scope link "@@GlobalScope@@"
.const #new link "@@new@@"
.const #delete link "@@delete@@"
.const #new_object link "@@NewObject@@"
.const #space string " "
.const #abc string "abc"
.const #abcd string "abcd"
.const #astral string "h\xC3\xA9\xF0\x9F\x98\x80"
.const #wrapped string "wrapped"
.const #xy string "xy"
.const #xyz string "xyz"
.const #one int32 1
.const #two int32 2
.const #true bool true
.const #get_text string "get"
.const #configurable_text string "configurable"
.const #tag_text string "tag"
.const #String name "String"
.const #Object name "Object"
.const #prototype name "prototype"
.const #defineProperty name "defineProperty"
.const #tag name "tag"
.const #other name "other"
.const #charCodeAt name "charCodeAt"
.const #tagGetter name "tagGetter"
.const #hashCharCodeAt name "hashCharCodeAt"
.block
  static_call %g, #scope, %self
  pget %string, %g, #String
  pget %p, %string, #prototype
  ldc %sp, #space
  ; var line = reads("abc") + " " + reads("h\u00e9\u{1F600}") + " " + reads(new String("wrapped"))
  ldc %t, #abc
  static_call %line, #reads, %self, %t
  add %line, %line, %sp
  ldc %t, #astral
  static_call %t, #reads, %self, %t
  add %line, %line, %t
  add %line, %line, %sp
  ldc %v, #wrapped
  static_call %t, #new, %self, %string, %v
  static_call %t, #reads, %self, %t
  add %line, %line, %t
  ; String.prototype.tag = 1; line += " " + reads("abc")
  ldc %t, #one
  pset %t, %p, #tag
  add %line, %line, %sp
  ldc %t, #abc
  static_call %t, #reads, %self, %t
  add %line, %line, %t
  ; String.prototype.tag = 2; line += " " + reads("xy")
  ldc %t, #two
  pset %t, %p, #tag
  add %line, %line, %sp
  ldc %t, #xy
  static_call %t, #reads, %self, %t
  add %line, %line, %t
  ; delete String.prototype.tag; String.prototype.other = 2; line += " " + reads("xy")
  ldc %t, #tag_text
  static_call %t, #delete, %self, %p, %t
  ldc %t, #two
  pset %t, %p, #other
  add %line, %line, %sp
  ldc %t, #xy
  static_call %t, #reads, %self, %t
  add %line, %line, %t
  ; Object.defineProperty(String.prototype, "tag", { get: tagGetter, configurable: true });
  ; line += " " + reads("abcd")
  ldc %u, #get_text
  pget %v, %g, #tagGetter
  ldc %w, #configurable_text
  ldc %t, #true
  static_call %w, #new_object, %self, %u, %v, %w, %t
  pget %u, %g, #Object
  pget %v, %u, #defineProperty
  ldc %t, #tag_text
  call %t, %v, %u, %p, %t, %w
  add %line, %line, %sp
  ldc %t, #abcd
  static_call %t, #reads, %self, %t
  add %line, %line, %t
  ; var charCodeAt = String.prototype.charCodeAt; String.prototype.charCodeAt = hashCharCodeAt; line += " " + reads("xy")
  pget %saved, %p, #charCodeAt
  pget %t, %g, #hashCharCodeAt
  pset %t, %p, #charCodeAt
  add %line, %line, %sp
  ldc %t, #xy
  static_call %t, #reads, %self, %t
  add %line, %line, %t
  ; String.prototype.charCodeAt = charCodeAt; return line + " " + reads("xyz")
  pset %saved, %p, #charCodeAt
  add %line, %line, %sp
  ldc %t, #xyz
  static_call %t, #reads, %self, %t
  add %line, %line, %t
  ret %line

.function main js
.reg %self
.reg %other
.reg %global
.temp %g
.temp %f
.temp %t
.temp %u
.temp %v
.temp %w
.temp %x
.const #out link "out"
.const #scope link "@@GlobalScope@@"
.const #new link "@@new@@"
.const #s1 string "a,b,,c"
.const #comma string ","
.const #abc string "abc"
.const #b string "b"
.const #template string "[$&$`$'$$]"
.const #digits_text string "a1b22c333"
.const #digits string "\\d+"
.const #g string "g"
.const #hash string "#"
.const #padded string "  padded "
.const #star string "*"
.const #eight int32 8
.const #Hello string "Hello"
.const #hello string "hello"
.const #l string "l"
.const #one int32 1
.const #two int32 2
.const #three int32 3
.const #four int32 4
.const #mail_re string "(\\w+)@(\\w+)"
.const #mail string "mail bob@host now"
.const #x string "x"
.const #c72 int32 72
.const #c105 int32 105
.const #abc_dash string "a-b-c"
.const #dash string "-"
.const #plus string "+"
.const #abcdef string "abcdef"
.const #minus3 int32 -3
.const #minus1 int32 -1
.const #miss string "mississippi"
.const #ss string "ss"
.const #p string "p"
.const #colon string ":"
.const #split name "split"
.const #length name "length"
.const #replace name "replace"
.const #RegExp name "RegExp"
.const #String name "String"
.const #trim name "trim"
.const #padStart name "padStart"
.const #toUpperCase name "toUpperCase"
.const #charAt name "charAt"
.const #indexOf name "indexOf"
.const #exec name "exec"
.const #repeat name "repeat"
.const #fromCharCode name "fromCharCode"
.const #join name "join"
.const #slice name "slice"
.const #substring name "substring"
.const #match name "match"
.const #search name "search"
.const #primitiveReads link "primitiveReads"
.block
  static_call %g, #scope, %self
  ; out(s.split(",").length)
  ldc %u, #s1
  pget %f, %u, #split
  ldc %v, #comma
  call %t, %f, %u, %v
  pget %t, %t, #length
  static_call %t, #out, %self, %t
  ; out("abc".replace("b", "[$&$`$'$$]"))
  ldc %u, #abc
  pget %f, %u, #replace
  ldc %v, #b
  ldc %w, #template
  call %t, %f, %u, %v, %w
  static_call %t, #out, %self, %t
  ; out("a1b22c333".replace(new RegExp("\\d+", "g"), "#"))
  pget %u, %g, #RegExp
  ldc %v, #digits
  ldc %w, #g
  static_call %x, #new, %self, %u, %v, %w
  ldc %u, #digits_text
  pget %f, %u, #replace
  ldc %w, #hash
  call %t, %f, %u, %x, %w
  static_call %t, #out, %self, %t
  ; out("  padded ".trim().padStart(8, "*"))
  ldc %u, #padded
  pget %f, %u, #trim
  call %t, %f, %u
  pget %f, %t, #padStart
  ldc %v, #eight
  ldc %w, #star
  call %t, %f, %t, %v, %w
  static_call %t, #out, %self, %t
  ; out("Hello".toUpperCase() + "hello".charAt(1) + "hello".indexOf("l"))
  ldc %u, #Hello
  pget %f, %u, #toUpperCase
  call %t, %f, %u
  ldc %u, #hello
  pget %f, %u, #charAt
  ldc %v, #one
  call %w, %f, %u, %v
  add %t, %t, %w
  pget %f, %u, #indexOf
  ldc %v, #l
  call %w, %f, %u, %v
  add %t, %t, %w
  static_call %t, #out, %self, %t
  ; out(new RegExp("(\\w+)@(\\w+)").exec("mail bob@host now")[2])
  pget %u, %g, #RegExp
  ldc %v, #mail_re
  static_call %x, #new, %self, %u, %v
  pget %f, %x, #exec
  ldc %v, #mail
  call %t, %f, %x, %v
  ldc %v, #two
  igetj %t, %t, %v
  static_call %t, #out, %self, %t
  ; out("x".repeat(3) + String.fromCharCode(72, 105))
  ldc %u, #x
  pget %f, %u, #repeat
  ldc %v, #three
  call %t, %f, %u, %v
  pget %u, %g, #String
  pget %f, %u, #fromCharCode
  ldc %v, #c72
  ldc %w, #c105
  call %w, %f, %u, %v, %w
  add %t, %t, %w
  static_call %t, #out, %self, %t
  ; out("a-b-c".split(new RegExp("-"), 2).join("+"))
  pget %u, %g, #RegExp
  ldc %v, #dash
  static_call %x, #new, %self, %u, %v
  ldc %u, #abc_dash
  pget %f, %u, #split
  ldc %v, #two
  call %t, %f, %u, %x, %v
  pget %f, %t, #join
  ldc %v, #plus
  call %t, %f, %t, %v
  static_call %t, #out, %self, %t
  ; out("abcdef".slice(-3, -1) + "abcdef".substring(4, 1) + "abc".length)
  ldc %u, #abcdef
  pget %f, %u, #slice
  ldc %v, #minus3
  ldc %w, #minus1
  call %t, %f, %u, %v, %w
  pget %f, %u, #substring
  ldc %v, #four
  ldc %w, #one
  call %w, %f, %u, %v, %w
  add %t, %t, %w
  ldc %u, #abc
  pget %w, %u, #length
  add %t, %t, %w
  static_call %t, #out, %self, %t
  ; out("mississippi".match(new RegExp("ss", "g")).length + ":" + "mississippi".search(new RegExp("p")))
  pget %u, %g, #RegExp
  ldc %v, #ss
  ldc %w, #g
  static_call %x, #new, %self, %u, %v, %w
  ldc %u, #miss
  pget %f, %u, #match
  call %t, %f, %u, %x
  pget %t, %t, #length
  ldc %w, #colon
  add %t, %t, %w
  pget %u, %g, #RegExp
  ldc %v, #p
  static_call %x, #new, %self, %u, %v
  ldc %u, #miss
  pget %f, %u, #search
  call %w, %f, %u, %x
  add %t, %t, %w
  static_call %t, #out, %self, %t
  ; out(primitiveReads())
  static_call %t, #primitiveReads, %self
  static_call %t, #out, %self, %t
  retv
"""

from_node = program_checks.node_out_lines(SOURCE)
if from_node is not None:
    expected = from_node
else:
    expected = ["4", "a[bac$]c", "a#b#c#", "**padded", "HELLOe2", "host", "xxxHi", "a+b", "debcd3", "2:8",
                "3:undefined:98 4:undefined:233 7:undefined:114 3:1:98 2:2:121 2:undefined:121 4:40:98 2:20:#1 3:30:121"]

got = program_checks.run_js_module(tessalune, ztpack, "strings", "Strings Check", MODULE)
if got is not None:
    check("node's lines", got == expected, f"got {got}\nexpected {expected}")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
