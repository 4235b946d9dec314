-- Sequences driving instances in lua5.4: N sequences, each looping over length 100 at one frame per step, with
-- an instance track of 10 keys (frames 0, 10, ... 90, length 10), one instance each, under position, rotation
-- and scale tracks of 8 linear keys (frames 0, 14, ... 98). Per sequence and step: the head advanced and
-- wrapped, the five channels found by bisection and interpolated, the node matrix composed and multiplied by
-- the element's, the matrix decomposed (angle, scales, a mirror test), the key under the head found by
-- bisection, and for each key its record looked up by key and its instance by id: the active one shown and
-- given its position, angle and scales, the others hidden. Prints the CPU seconds of the steps alone, then the
-- x, y, angle, x scale and y scale of the last sequence's instance of key 3.
-- usage: lua5.4 sequence_drive_peer.lua N STEPS
local n, steps = tonumber(arg[1]), tonumber(arg[2])
local LENGTH, KEYS = 100, 10

local times = {}
for k = 0, 7 do times[k + 1] = 14 * k end
local function channel(f)
  local v = {}
  for k = 0, 7 do v[k + 1] = f(k) end
  return v
end
local channels = {
  channel(function(k) return 10 * k end), channel(function(k) return 5 * k end),
  channel(function(k) return 45 * k end),
  channel(function(k) return 1 + 0.25 * k end), channel(function(k) return 2 - 0.125 * k end),
}
local count = #times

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

local key_frames = {}
for k = 1, KEYS do key_frames[k] = (k - 1) * 10 end
-- The key whose span [frame, frame + 10) holds t, by bisection; the end of the sequence belongs to the last.
local function key_at(t)
  local lo, hi = 1, KEYS
  while lo < hi do
    local mid = (lo + hi + 1) // 2
    if key_frames[mid] <= t then lo = mid else hi = mid - 1 end
  end
  if t >= key_frames[lo] and (t < key_frames[lo] + 10 or t == LENGTH) then return lo end
  return 0
end

local function multiply(a, b, out)
  for r = 0, 3 do
    for c = 1, 4 do
      out[r * 4 + c] = a[r * 4 + 1] * b[c] + a[r * 4 + 2] * b[4 + c] + a[r * 4 + 3] * b[8 + c] + a[r * 4 + 4] * b[12 + c]
    end
  end
end

local instances = {}  -- by id
local next_id = 100000
local sequences = {}
for i = 1, n do
  local element = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, (i - 1) % 40, (i - 1) // 40, 0, 1}
  local keys, records = {}, {}
  for k = 1, KEYS do
    local key = {frame = key_frames[k]}
    keys[k] = key
    next_id = next_id + 1
    instances[next_id] = {id = next_id, x = 0, y = 0, angle = 0, xscale = 1, yscale = 1, visible = true, flags = 0}
    records[key] = {instance = next_id}
  end
  sequences[i] = {head = 0.0, previous = 0.0, direction = 1.0, element = element, node = {}, world = {},
                  values = {}, keys = keys, records = records}
end

local rad, deg = 0.017453292519943295, 57.29577951308232
local atan, sqrt, abs = math.atan, math.sqrt, math.abs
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
    local w = s.world
    multiply(m, s.element, w)
    local angle = atan(w[2], w[1]) * deg
    local ax = sqrt(w[1] * w[1] + w[2] * w[2])
    local ay = sqrt(w[5] * w[5] + w[6] * w[6])
    if w[1] * w[6] - w[2] * w[5] < 0 then
      if abs(angle - rot) > 0.0001 then angle, ax = angle - 180, -ax else ay = -ay end
    end
    local x, y = w[13], w[14]
    local active = key_at(h)
    for k = 1, KEYS do
      local record = s.records[s.keys[k]]
      local inst = record and instances[record.instance]
      if inst then
        inst.flags = inst.flags | 1
        if k == active then
          if not inst.visible then inst.visible = true end
          inst.x, inst.y, inst.angle, inst.xscale, inst.yscale = x, y, angle, ax, ay
        elseif inst.visible then
          inst.visible = false
        end
      end
    end
  end
end
local elapsed = os.clock() - start
local probe = instances[sequences[n].records[sequences[n].keys[4]].instance]
print(string.format("lua5.4 %.4f %.3f %.3f %.3f %.3f %.3f", elapsed, probe.x, probe.y, probe.angle, probe.xscale,
                    probe.yscale))
