// The benchmark programs, each written twice: in ZTIR text for our interpreter and in Lua 5.4. Both
// versions run the same algorithm on the same kinds of numbers (int32 or Lua integers for counters, doubles
// for reals), so their results must agree exactly. Loop-invariant constants sit in registers, loaded once
// before the loop, as a register allocator would place them; Lua keeps them as instruction operands.
#pragma once

#include <cstdint>

namespace zt::bench {

struct Program {
  const char* name;  // the global function on both sides
  int32_t argument;
  double operations;  // calls or loop iterations per run, for the time per operation
};

// fib(25) makes 242,785 calls.
inline constexpr Program kFib{"fib", 25, 242785};
inline constexpr Program kLoop{"loop", 1000000, 1000000};
inline constexpr Program kProps{"props", 1000000, 1000000};
// One operation: one element appended to a fresh array and later read back (growth included).
inline constexpr Program kArrays{"arrays", 1000000, 1000000};
// One operation: one element of a 1,024-element array read, increased and written back (no growth).
inline constexpr Program kElements{"elements", 1000, 1024000};
inline constexpr Program kNatives{"natives", 1000000, 1000000};

// Every script function in one module. The loops test at the bottom, the way a compiler lays them out:
// one compare and one conditional branch per iteration.
inline constexpr const char* kZtirPrograms = R"(
; fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), calling itself through a global link.
.function fib ztl
.params 1
.location "fib.ztl" 1
.reg %self
.reg %other
.reg %global
.reg %n "n"
.temp %t
.temp %a
.temp %b
.const #two int32 2
.const #one int32 1
.const #fib link "fib"
.block @entry
  arginit %n, 0
  ldc %t, #two
  lt %n, %t
  bf @recurse
  ret %n
.block @recurse
  ldc %t, #one
  sub %a, %n, %t
  static_call %a, #fib, %self, %a
  sub %b, %n, %t
  sub %b, %b, %t
  static_call %b, #fib, %self, %b
  add %a, %a, %b
  ret %a

; Real additions, a multiplication, a real comparison with a rarely taken branch, and an int32 counter.
.function loop ztl
.params 1
.location "loop.ztl" 1
.reg %self
.reg %other
.reg %global
.reg %n "n"
.reg %i "i"
.reg %x "x"
.reg %acc "acc"
.reg %wraps "wraps"
.temp %t
.temp %one
.temp %half
.temp %quarter
.temp %hundred
.const #zero int32 0
.const #one int32 1
.const #rzero real 0
.const #half real 0.5
.const #quarter real 0.25
.const #hundred real 100
.block @entry
  arginit %n, 0
  ldc %i, #zero
  ldc %wraps, #zero
  ldc %x, #rzero
  ldc %acc, #rzero
  ldc %one, #one
  ldc %half, #half
  ldc %quarter, #quarter
  ldc %hundred, #hundred
  b @test
.block @body
  add %x, %x, %half
  mul %t, %x, %quarter
  add %acc, %acc, %t
  gt %x, %hundred
  bf @step
.block @wrap
  sub %x, %x, %hundred
  add %wraps, %wraps, %one
.block @step
  add %i, %i, %one
.block @test
  lt %i, %n
  bt @body
.block @done
  add %acc, %acc, %wraps
  ret %acc

; A struct made by the object intrinsic; per iteration three property reads and two writes.
.function props ztl
.params 1
.location "props.ztl" 1
.reg %self
.reg %other
.reg %global
.reg %n "n"
.reg %o "o"
.reg %i "i"
.temp %t
.temp %s
.temp %one
.temp %k0
.temp %v0
.temp %k1
.temp %v1
.temp %k2
.temp %v2
.const #zero int32 0
.const #one int32 1
.const #three int32 3
.const #total_text string "total"
.const #step_text string "step"
.const #count_text string "count"
.const #total name "total"
.const #step name "step"
.const #count name "count"
.const #new_object link "@@ZTL_NewObject@@"
.block @entry
  arginit %n, 0
  ldc %k0, #total_text
  ldc %v0, #zero
  ldc %k1, #step_text
  ldc %v1, #three
  ldc %k2, #count_text
  ldc %v2, #zero
  static_call %o, #new_object, %self, %k0, %v0, %k1, %v1, %k2, %v2
  ldc %i, #zero
  ldc %one, #one
  b @test
.block @body
  pget %t, %o, #total
  pget %s, %o, #step
  add %t, %t, %s
  pset %t, %o, #total
  pget %t, %o, #count
  add %t, %t, %one
  pset %t, %o, #count
  add %i, %i, %one
.block @test
  lt %i, %n
  bt @body
.block @done
  pget %t, %o, #total
  pget %s, %o, #count
  add %t, %t, %s
  ret %t

; A fresh array filled with n reals by element writes, then summed by element reads.
.function arrays ztl
.params 1
.location "arrays.ztl" 1
.reg %self
.reg %other
.reg %global
.reg %n "n"
.reg %a "a"
.reg %i "i"
.reg %v "v"
.reg %s "s"
.temp %t
.temp %one
.temp %rone
.const #zero int32 0
.const #one int32 1
.const #rzero real 0
.const #rone real 1
.const #new_array link "@@ZTL_NewArray@@"
.block @entry
  arginit %n, 0
  static_call %a, #new_array, %self
  ldc %i, #zero
  ldc %v, #rzero
  ldc %one, #one
  ldc %rone, #rone
  b @fill_test
.block @fill
  isetz %v, %self, %a, %i
  add %v, %v, %rone
  add %i, %i, %one
.block @fill_test
  lt %i, %n
  bt @fill
.block @sum_start
  ldc %i, #zero
  ldc %s, #rzero
  b @sum_test
.block @sum
  igetz %t, %self, %a, %i
  add %s, %s, %t
  add %i, %i, %one
.block @sum_test
  lt %i, %n
  bt @sum
.block @done
  ret %s

; A 1,024-element array made once, then `passes` times every element read, increased and written back;
; answers the sum of the elements.
.function elements ztl
.params 1
.location "elements.ztl" 1
.reg %self
.reg %other
.reg %global
.reg %passes "passes"
.reg %a "a"
.reg %i "i"
.reg %j "j"
.reg %v "v"
.reg %s "s"
.temp %t
.temp %one
.temp %rone
.temp %size
.const #zero int32 0
.const #one int32 1
.const #rzero real 0
.const #rone real 1
.const #size int32 1024
.const #new_array link "@@ZTL_NewArray@@"
.block @entry
  arginit %passes, 0
  static_call %a, #new_array, %self
  ldc %one, #one
  ldc %rone, #rone
  ldc %size, #size
  ldc %j, #zero
  ldc %v, #rzero
  b @fill_test
.block @fill
  isetz %v, %self, %a, %j
  add %v, %v, %rone
  add %j, %j, %one
.block @fill_test
  lt %j, %size
  bt @fill
.block @passes_start
  ldc %i, #zero
  b @pass_test
.block @pass
  ldc %j, #zero
.block @update
  igetz %t, %self, %a, %j
  add %t, %t, %rone
  isetz %t, %self, %a, %j
  add %j, %j, %one
  lt %j, %size
  bt @update
.block @pass_next
  add %i, %i, %one
.block @pass_test
  lt %i, %passes
  bt @pass
.block @sum_start
  ldc %j, #zero
  ldc %s, #rzero
.block @sum
  igetz %t, %self, %a, %j
  add %s, %s, %t
  add %j, %j, %one
  lt %j, %size
  bt @sum
.block @done
  ret %s

; A builtin called once per iteration: acc = mix_half(acc, i).
.function natives ztl
.params 1
.location "natives.ztl" 1
.reg %self
.reg %other
.reg %global
.reg %n "n"
.reg %i "i"
.reg %acc "acc"
.temp %one
.const #zero int32 0
.const #one int32 1
.const #rzero real 0
.const #mix link "mix_half"
.block @entry
  arginit %n, 0
  ldc %i, #zero
  ldc %acc, #rzero
  ldc %one, #one
  b @test
.block @body
  static_call %acc, #mix, %self, %acc, %i
  add %i, %i, %one
.block @test
  lt %i, %n
  bt @body
.block @done
  ret %acc
)";

// The same programs in Lua, as a Lua programmer writes them: numeric for loops, locals for functions
// called in a loop. Lua arrays count from 1.
inline constexpr const char* kLuaPrograms = R"(
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local function loop(n)
  local x, acc, wraps = 0.0, 0.0, 0
  for i = 0, n - 1 do
    x = x + 0.5
    acc = acc + x * 0.25
    if x > 100.0 then
      x = x - 100.0
      wraps = wraps + 1
    end
  end
  return acc + wraps
end

local function props(n)
  local o = {total = 0, step = 3, count = 0}
  for i = 0, n - 1 do
    o.total = o.total + o.step
    o.count = o.count + 1
  end
  return o.total + o.count
end

local function arrays(n)
  local a = {}
  local v = 0.0
  for i = 1, n do
    a[i] = v
    v = v + 1.0
  end
  local s = 0.0
  for i = 1, n do s = s + a[i] end
  return s
end

local function elements(passes)
  local a = {}
  for j = 1, 1024 do a[j] = j - 1.0 end
  for i = 1, passes do
    for j = 1, 1024 do a[j] = a[j] + 1.0 end
  end
  local s = 0.0
  for j = 1, 1024 do s = s + a[j] end
  return s
end

local mix_half = mix_half
local function natives(n)
  local acc = 0.0
  for i = 0, n - 1 do acc = mix_half(acc, i) end
  return acc
end

programs = {fib = fib, loop = loop, props = props, arrays = arrays, elements = elements, natives = natives}
)";

}  // namespace zt::bench
