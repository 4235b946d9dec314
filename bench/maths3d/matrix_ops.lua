-- Lua 5.4's peer of the matrix loop: 4x4 matrices as 16-element tables stored column by column, `count`
-- products m = m * r with r a small turn about y, then count / 10 inversions of m in place. Prints m[1].
local count = tonumber(arg and arg[1]) or 1000000
local cos, sin = math.cos, math.sin

local out = {}  -- reused: the product allocates nothing
local function multiply(a, b)
  for c = 0, 3 do
    for r = 0, 3 do
      out[4 * c + r + 1] = a[r + 1] * b[4 * c + 1] + a[4 + r + 1] * b[4 * c + 2] + a[8 + r + 1] * b[4 * c + 3] +
                           a[12 + r + 1] * b[4 * c + 4]
    end
  end
  for i = 1, 16 do a[i] = out[i] end
  return a
end

local function invert(m)
  local a00, a01, a02, a03 = m[1], m[2], m[3], m[4]
  local a10, a11, a12, a13 = m[5], m[6], m[7], m[8]
  local a20, a21, a22, a23 = m[9], m[10], m[11], m[12]
  local a30, a31, a32, a33 = m[13], m[14], m[15], m[16]
  local b00, b01, b02 = a00 * a11 - a01 * a10, a00 * a12 - a02 * a10, a00 * a13 - a03 * a10
  local b03, b04, b05 = a01 * a12 - a02 * a11, a01 * a13 - a03 * a11, a02 * a13 - a03 * a12
  local b06, b07, b08 = a20 * a31 - a21 * a30, a20 * a32 - a22 * a30, a20 * a33 - a23 * a30
  local b09, b10, b11 = a21 * a32 - a22 * a31, a21 * a33 - a23 * a31, a22 * a33 - a23 * a32
  local det = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06
  if det == 0 then
    for i = 1, 16 do m[i] = 0 end
    return m
  end
  local d = 1 / det
  m[1], m[2] = (a11 * b11 - a12 * b10 + a13 * b09) * d, (a02 * b10 - a01 * b11 - a03 * b09) * d
  m[3], m[4] = (a31 * b05 - a32 * b04 + a33 * b03) * d, (a22 * b04 - a21 * b05 - a23 * b03) * d
  m[5], m[6] = (a12 * b08 - a10 * b11 - a13 * b07) * d, (a00 * b11 - a02 * b08 + a03 * b07) * d
  m[7], m[8] = (a32 * b02 - a30 * b05 - a33 * b01) * d, (a20 * b05 - a22 * b02 + a23 * b01) * d
  m[9], m[10] = (a10 * b10 - a11 * b08 + a13 * b06) * d, (a01 * b08 - a00 * b10 - a03 * b06) * d
  m[11], m[12] = (a30 * b04 - a31 * b02 + a33 * b00) * d, (a21 * b02 - a20 * b04 - a23 * b00) * d
  m[13], m[14] = (a11 * b07 - a10 * b09 - a12 * b06) * d, (a00 * b09 - a01 * b07 + a02 * b06) * d
  m[15], m[16] = (a31 * b01 - a30 * b03 - a32 * b00) * d, (a20 * b03 - a21 * b01 + a22 * b00) * d
  return m
end

local m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}
local c, s = cos(0.001), sin(0.001)
local r = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}
for _ = 1, count do multiply(m, r) end
for _ = 1, count // 10 do invert(m) end
print(string.format("%.3f", m[1]))
