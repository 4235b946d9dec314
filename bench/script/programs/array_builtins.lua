-- 10^6 pushes of Park-Miller reals, a map (doubling) and a filter (below 2^30) through a function called per
-- element, the first occurrences of the 10^6 values, then table.sort of the 10^6 reals and of 10^5 others
-- by a comparison function (descending). Prints a sum of lengths and elements.
local function bench(n, small)
  local x = 1.0
  local a = {}
  for _ = 1, n do
    x = (x * 16807) % 2147483647
    a[#a + 1] = x
  end
  local b = {}
  for _ = 1, small do
    x = (x * 16807) % 2147483647
    b[#b + 1] = x
  end
  local function double_it(e, _) return e + e end
  local m = {}
  for i = 1, #a do m[i] = double_it(a[i], i) end
  local function below(e, _) return e < 1073741824 end
  local f = {}
  for i = 1, #a do
    if below(a[i], i) then f[#f + 1] = a[i] end
  end
  local seen, u = {}, {}
  for i = 1, #a do
    local e = a[i]
    if not seen[e] then
      seen[e] = true
      u[#u + 1] = e
    end
  end
  table.sort(a)
  table.sort(b, function(p, q) return p > q end)
  return a[1] + a[n] + b[1] + b[small] + #m + m[8] + #f + #u
end
print(string.format("%.0f", bench(1000000, 100000)))
