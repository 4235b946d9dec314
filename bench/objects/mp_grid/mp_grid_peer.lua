-- The peer of mp_grid_bench.cpp: the same grid, pairs and breadth-first search (orthogonal moves, distances
-- kept in the cells, the route walked back from the goal) in lua5.4. Prints the CPU time of 1,000 searches.
local SIDE, SEARCHES = 256, 1000

local x = 20261215
local function next_random()
  x = (x * 1103515245 + 12345) & 0x7fffffff
  return x >> 16
end

-- cells[c * SIDE + r + 1], column by column, as the runtime keeps them; 0 free, -1 blocked
local blocked_rows = {}
for k = 0, SIDE * SIDE - 1 do blocked_rows[k] = next_random() % 100 < 30 end
local cells = {}
for r = 0, SIDE - 1 do
  for c = 0, SIDE - 1 do cells[c * SIDE + r + 1] = blocked_rows[r * SIDE + c] and -1 or 0 end
end
local ends = {}
while #ends < 2 * SEARCHES do
  local ex, ey = next_random() % SIDE, next_random() % SIDE
  if not blocked_rows[ey * SIDE + ex] then ends[#ends + 1] = {ex, ey} end
end

local queue = {}
local function find_path(xs, ys, xg, yg)
  local start, goal = xs * SIDE + ys, xg * SIDE + yg
  if cells[start + 1] == -1 or cells[goal + 1] == -1 then return nil end
  local head, tail = 1, 1
  cells[start + 1] = 1
  queue[tail] = start; tail = tail + 1
  local reached = false
  while head < tail do
    local k = queue[head]; head = head + 1
    if k == goal then reached = true; break end
    local c, r = k // SIDE, k % SIDE
    local d = cells[k + 1] + 1
    if c > 0 and cells[k - SIDE + 1] == 0 then cells[k - SIDE + 1] = d; queue[tail] = k - SIDE; tail = tail + 1 end
    if c < SIDE - 1 and cells[k + SIDE + 1] == 0 then cells[k + SIDE + 1] = d; queue[tail] = k + SIDE; tail = tail + 1 end
    if r > 0 and cells[k] == 0 then cells[k] = d; queue[tail] = k - 1; tail = tail + 1 end
    if r < SIDE - 1 and cells[k + 2] == 0 then cells[k + 2] = d; queue[tail] = k + 1; tail = tail + 1 end
  end
  local route
  if reached then
    route = {{xg, yg}}
    local k = goal
    while k ~= start do
      local want = cells[k + 1] - 1
      local c, r = k // SIDE, k % SIDE
      if c > 0 and cells[k - SIDE + 1] == want then k = k - SIDE
      elseif c < SIDE - 1 and cells[k + SIDE + 1] == want then k = k + SIDE
      elseif r > 0 and cells[k] == want then k = k - 1
      else k = k + 1 end
      if k ~= start then route[#route + 1] = {k // SIDE + 0.5, k % SIDE + 0.5} end
    end
    route[#route + 1] = {xs, ys}
  end
  for i = 1, SIDE * SIDE do if cells[i] > 0 then cells[i] = 0 end end
  return route
end

local t0 = os.clock()
local found, points = 0, 0
for k = 0, SEARCHES - 1 do
  local s, g = ends[2 * k + 1], ends[2 * k + 2]
  local route = find_path(s[1], s[2], g[1], g[2])
  if route then found = found + 1; points = points + #route end
end
local t1 = os.clock()
print(string.format("lua5.4: %.1f ms CPU for %d searches, %d found, %d points", (t1 - t0) * 1000, SEARCHES, found,
                    points))
