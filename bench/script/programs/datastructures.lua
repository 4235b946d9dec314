local function datastructures()
  local d = {}
  for i = 0, 9 do d[i + 1] = tostring(i) end
  local p = {}
  for i = 1, 10 do
    for j = 1, 10 do p[#p + 1] = d[i] .. d[j] end
  end
  local keys = {}
  for a = 1, 100 do
    for b = 1, 100 do
      for c = 1, 10 do keys[#keys + 1] = "k" .. p[a] .. p[b] .. d[c] end
    end
  end
  local n = #keys
  local map = {}
  for i = 1, n do map[keys[i]] = i - 1 end
  local s = 0.0
  for i = 1, n do s = s + map[keys[i]] end
  for i = 1, n do map[keys[i]] = nil end
  local list = {}
  for i = 0, 999999 do list[#list + 1] = i end
  for i = 1, 1000000 do s = s + list[i] end
  local grid = {}
  for i = 1, 1000000 do grid[i] = 0.0 end
  for r = 0, 999 do
    local hi = r + 99
    if hi > 999 then hi = 999 end
    for x = r, hi do
      for y = r, hi do
        local k = x + y * 1000 + 1
        grid[k] = grid[k] + 1.0
      end
    end
  end
  for x = 0, 999 do
    for y = 0, 999 do s = s + grid[x + y * 1000 + 1] end
  end
  return s
end
print(string.format("%.0f", datastructures()))
