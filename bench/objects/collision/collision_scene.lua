-- The collision scene of collision_bench.py in lua5.4: the same boxes, speeds and steps. Each step moves
-- every 16 x 16 box, then finds the overlapping pairs through a uniform grid of 32-unit cells and counts
-- two collision events per pair (one for each side), as the runtime's handlers do.
-- usage: lua5.4 collision_scene.lua DATA STEPS   (DATA: lines "x y hspeed vspeed")
local data, steps = arg[1], tonumber(arg[2])
local xs, ys, hs, vs = {}, {}, {}, {}
for line in io.lines(data) do
  local x, y, h, v = line:match("(%-?%d+) (%-?%d+) (%-?%d+) (%-?%d+)")
  xs[#xs + 1], ys[#ys + 1], hs[#hs + 1], vs[#vs + 1] = tonumber(x), tonumber(y), tonumber(h), tonumber(v)
end
local n, size, cell = #xs, 16, 32
local hits = 0
local seen = {}
for i = 1, n do seen[i] = 0 end
for _ = 1, steps do
  local grid = {}
  for i = 1, n do
    xs[i] = xs[i] + hs[i]
    ys[i] = ys[i] + vs[i]
    local c0, c1 = xs[i] // cell, (xs[i] + size - 1) // cell
    local r0, r1 = ys[i] // cell, (ys[i] + size - 1) // cell
    for c = c0, c1 do
      for r = r0, r1 do
        local key = c * 65536 + r
        local list = grid[key]
        if list == nil then
          grid[key] = {i}
        else
          list[#list + 1] = i
        end
      end
    end
  end
  for i = 1, n do seen[i] = 0 end
  for i = 1, n do
    local x, y = xs[i], ys[i]
    local c0, c1 = x // cell, (x + size - 1) // cell
    local r0, r1 = y // cell, (y + size - 1) // cell
    for c = c0, c1 do
      for r = r0, r1 do
        for _, j in ipairs(grid[c * 65536 + r]) do
          if j > i and seen[j] ~= i then
            seen[j] = i
            if xs[j] < x + size and x < xs[j] + size and ys[j] < y + size and y < ys[j] + size then
              hits = hits + 2
            end
          end
        end
      end
    end
  end
end
print("hits: " .. hits)
