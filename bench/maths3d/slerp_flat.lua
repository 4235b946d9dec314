-- Lua 5.4's peer of the slerpFlat benchmark: the same 100,000 pairs in one flat table, the same interpolation
-- (normalise both, flip on a negative dot, spherical above the linear threshold, normalise the result),
-- written to a second table. Prints the CPU seconds of `rounds` passes.
local pairs_count, rounds = 100000, tonumber(arg and arg[1]) or 10
local sin, cos, acos, sqrt = math.sin, math.cos, math.acos, math.sqrt

local src, dst = {}, {}
for i = 0, pairs_count - 1 do
  local angle = 0.001 * i
  local o = 8 * i
  src[o + 1], src[o + 2], src[o + 3], src[o + 4] = 0, sin(angle), 0, cos(angle)
  src[o + 5], src[o + 6], src[o + 7], src[o + 8] = sin(angle + 1), 0, 0, cos(angle + 1)
end

local function normalised(x, y, z, w)
  local l = sqrt(x * x + y * y + z * z + w * w)
  if l == 0 or l <= 1e-8 then return 0, 0, 0, 1 end
  local r = 1 / l
  return x * r, y * r, z * r, w * r
end

local function slerp_flat(d, d_off, s0, off0, s1, off1, t)
  local az, ay, ax, aw = s0[off0 + 3], s0[off0 + 2], s0[off0 + 1], s0[off0 + 4]
  local bz, by, bx, bw = s1[off1 + 3], s1[off1 + 2], s1[off1 + 1], s1[off1 + 4]
  ax, ay, az, aw = normalised(ax, ay, az, aw)
  bx, by, bz, bw = normalised(bx, by, bz, bw)
  local dot = ax * bx + ay * by + az * bz + aw * bw
  if dot < 0 then bx, by, bz, bw, dot = -bx, -by, -bz, -bw, -dot end
  local x, y, z, w
  if dot <= 0.99999988 then
    local theta = acos(dot)
    local s = sin(theta)
    local wa, wb = sin((1 - t) * theta), sin(t * theta)
    x, y, z, w = (ax * wa + bx * wb) / s, (ay * wa + by * wb) / s, (az * wa + bz * wb) / s, (aw * wa + bw * wb) / s
  else
    x, y, z, w = ax * (1 - t) + bx * t, ay * (1 - t) + by * t, az * (1 - t) + bz * t, aw * (1 - t) + bw * t
  end
  x, y, z, w = normalised(x, y, z, w)
  d[d_off + 1], d[d_off + 2], d[d_off + 3], d[d_off + 4] = x, y, z, w
  return d
end

local start = os.clock()
for _ = 1, rounds do
  for i = 0, pairs_count - 1 do slerp_flat(dst, 4 * i, src, 8 * i, src, 8 * i + 4, 0.3) end
end
local seconds = os.clock() - start
print(string.format("lua5.4 slerp_flat: %d rounds of %d pairs, %.1f ms a round", rounds, pairs_count,
                    1000 * seconds / rounds))
