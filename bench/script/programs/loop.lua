local function loop(n)
  local x, acc, wraps = 0.0, 0.0, 0
  for i = 0, n - 1 do
    x = x + 0.5
    acc = acc + x * 0.25
    if x > 100.0 then
      x = x - 100.0
      wraps = wraps + 1
    end
  end
  return acc * 8 + wraps
end
print(string.format("%.0f", loop(100000000)))
