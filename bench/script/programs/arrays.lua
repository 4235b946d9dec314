local function arrays(rounds, n)
  local s = 0.0
  for r = 1, rounds do
    local a = {}
    local v = 0.0
    for i = 1, n do
      a[i] = v
      v = v + 1.0
    end
    for i = 1, n do s = s + a[i] end
  end
  return s
end
print(string.format("%.0f", arrays(10, 1000000)))
