-- The layer-sequence step in lua5.4: N sequences, each looping over length 64 at one frame per step, with a
-- graphic node driven by position, rotation, scale and blend_multiply tracks of 8 linear keys (frames 0, 8,
-- ... 56). Per sequence and step: the head advanced and wrapped, every channel found by bisection over its
-- samples and interpolated, the node matrix composed (origin, scale, rotation in degrees, position) and
-- multiplied by the element's matrix. Prints the CPU seconds of the steps alone and the head of the last
-- sequence.
-- usage: lua5.4 layer_sequence_peer.lua N STEPS
local n, steps = tonumber(arg[1]), tonumber(arg[2])
local LENGTH = 64

local times = {}
for k = 0, 7 do times[k + 1] = 8 * k end
local function channel(f)
  local v = {}
  for k = 0, 7 do v[k + 1] = f(k) end
  return v
end
-- The channels in the order the node reads them; the colour's four components are channels of their own.
local channels = {
  channel(function(k) return 10 * k end), channel(function(k) return 5 * k end),
  channel(function(k) return 45 * k end),
  channel(function(k) return 1 + 0.25 * k end), channel(function(k) return 2 - 0.125 * k end),
  channel(function(k) return 16 * k / 255 end), channel(function(k) return (255 - 32 * k) / 255 end),
  channel(function(k) return 32 * k / 255 end), channel(function() return 1 end),
}
local count = #times

-- The value at t: the last sample at or before t found by bisection, then linear to the next one.
local function evaluate(values, t)
  if t <= times[1] then return values[1] end
  local lo, hi = 1, count
  while lo < hi do
    local mid = (lo + hi + 1) // 2
    if times[mid] <= t then lo = mid else hi = mid - 1 end
  end
  if lo == count then return values[count] end
  local a = (t - times[lo]) / (times[lo + 1] - times[lo])
  return values[lo] + (values[lo + 1] - values[lo]) * a
end

local function multiply(a, b, out)
  for r = 0, 3 do
    for c = 1, 4 do
      out[r * 4 + c] = a[r * 4 + 1] * b[c] + a[r * 4 + 2] * b[4 + c] + a[r * 4 + 3] * b[8 + c] + a[r * 4 + 4] * b[12 + c]
    end
  end
end

local sequences = {}
for i = 1, n do
  local element = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, (i - 1) % 40, (i - 1) // 40, 0, 1}
  sequences[i] = {head = 0.0, previous = 0.0, direction = 1.0, element = element, node = {}, world = {},
                  values = {}}
end

local rad = 0.017453292519943295
local start = os.clock()
for _ = 1, steps do
  for i = 1, n do
    local s = sequences[i]
    s.previous = s.head
    local h = s.head + s.direction
    if h < 0 or h >= LENGTH then h = math.fmod(math.fmod(h, LENGTH) + LENGTH, LENGTH) end
    s.head = h
    local v = s.values
    for c = 1, #channels do v[c] = evaluate(channels[c], h) end
    local px, py, rot, sx, sy = v[1], v[2], v[3], v[4], v[5]
    local cs, sn = math.cos(rot * rad), math.sin(rot * rad)
    local m = s.node
    m[1], m[2], m[3], m[4] = sx * cs, -sx * sn, 0, 0
    m[5], m[6], m[7], m[8] = sy * sn, sy * cs, 0, 0
    m[9], m[10], m[11], m[12] = 0, 0, 1, 0
    m[13], m[14], m[15], m[16] = px, py, 0, 1
    multiply(m, s.element, s.world)
  end
end
print(string.format("lua5.4 %.4f %d", os.clock() - start, math.floor(sequences[n].head)))
