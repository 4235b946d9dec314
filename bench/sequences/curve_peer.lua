-- The peer of curve_bench.cpp in lua5.4: the same 64 points, the same centripetal Catmull-Rom bake (values
-- normalised, knots by the square root of the distance, the Barry-Goldman pyramid, x kept from going back),
-- then 1,000,000 lookups (bisection and linear interpolation) at the same positions. Lua's numbers are
-- doubles throughout. Prints the CPU time of the best of three runs, the pair count and the sum.
local POINTS, ITERATIONS, EVALUATIONS = 64, 16, 1000000

local px, pv = {}, {}
for i = 0, POINTS - 1 do
  px[i + 1] = i / (POINTS - 1)
  pv[i + 1] = math.sin(i * 0.37) * 10.0
end

local function knot_step(ax, ay, bx, by)
  local dx, dy = bx - ax, by - ay
  local squared = dx * dx + dy * dy
  local distance = squared == 0 and 0.01 or math.sqrt(squared)
  return math.sqrt(distance)
end

local function bake()
  local n = #px
  local low, high = math.huge, 1.17549435e-38
  for i = 1, n do
    if pv[i] < low then low = pv[i] end
    if pv[i] > high then high = pv[i] end
  end
  local range = high - low
  if not (range >= 1) then range = 1 end
  local scale = 1 / range
  local wx, wy = {}, {}
  for k = 1, n do wx[k + 1], wy[k + 1] = px[k], (pv[k] - low) * scale end
  wx[1], wy[1] = wx[2], wy[2]
  wx[n + 2], wy[n + 2] = wx[n + 1], wy[n + 1]
  local tx, ty = {}, {}
  for s = 1, n - 1 do
    local x0, y0, x1, y1 = wx[s], wy[s], wx[s + 1], wy[s + 1]
    local x2, y2, x3, y3 = wx[s + 2], wy[s + 2], wx[s + 3], wy[s + 3]
    local t0 = 0
    local t1 = t0 + knot_step(x0, y0, x1, y1)
    local t2 = t1 + knot_step(x1, y1, x2, y2)
    local t3 = t2 + knot_step(x2, y2, x3, y3)
    local previous = x1
    for j = 0, ITERATIONS - 1 do
      local t = t1 + j * (t2 - t1) / ITERATIONS
      local a1x = ((t1 - t) * x0 + (t - t0) * x1) / (t1 - t0)
      local a1y = ((t1 - t) * y0 + (t - t0) * y1) / (t1 - t0)
      local a2x = ((t2 - t) * x1 + (t - t1) * x2) / (t2 - t1)
      local a2y = ((t2 - t) * y1 + (t - t1) * y2) / (t2 - t1)
      local a3x = ((t3 - t) * x2 + (t - t2) * x3) / (t3 - t2)
      local a3y = ((t3 - t) * y2 + (t - t2) * y3) / (t3 - t2)
      local b1x = ((t2 - t) * a1x + (t - t0) * a2x) / (t2 - t0)
      local b1y = ((t2 - t) * a1y + (t - t0) * a2y) / (t2 - t0)
      local b2x = ((t3 - t) * a2x + (t - t1) * a3x) / (t3 - t1)
      local b2y = ((t3 - t) * a2y + (t - t1) * a3y) / (t3 - t1)
      local cx = ((t2 - t) * b1x + (t - t1) * b2x) / (t2 - t1)
      local cy = ((t2 - t) * b1y + (t - t1) * b2y) / (t2 - t1)
      if cx < previous then cx = previous end
      if cx > x2 then cx = x2 end
      previous = cx
      tx[#tx + 1], ty[#ty + 1] = cx, cy * range + low
    end
  end
  tx[#tx + 1], ty[#ty + 1] = px[n], pv[n]
  return tx, ty
end

local function evaluate(tx, ty, position)
  local n = #tx
  if position < 0 then position = 0 elseif position > 1 then position = 1 end
  local lower, upper = 1, n
  local probe = (n - 1) // 2 + 1
  while true do
    if tx[probe] > position then upper = probe else lower = probe end
    local mid = (lower + upper) // 2
    if mid == lower then break end
    probe = mid
  end
  if lower > n - 1 then lower = n - 1 end
  local xa, xb = tx[lower], tx[lower + 1]
  if xa == xb then return ty[lower] end
  return ty[lower] + (ty[lower + 1] - ty[lower]) * (position - xa) / (xb - xa)
end

local best, pairs_made, sum = math.huge, 0, 0
for _ = 1, 3 do
  local start = os.clock()
  local tx, ty = bake()
  sum = 0
  local position = 0.0
  for _ = 1, EVALUATIONS do
    sum = sum + evaluate(tx, ty, position)
    position = position + 0.6180339887498949
    if position >= 1 then position = position - 1 end
  end
  local elapsed = (os.clock() - start) * 1000
  if elapsed < best then best = elapsed end
  pairs_made = #tx
end
print(string.format("lua5.4: %.3f ms CPU, %d pairs, sum %.3f", best, pairs_made, sum))
