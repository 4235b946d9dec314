local function props(n)
  local o = {total = 0, step = 3, count = 0}
  for i = 0, n - 1 do
    o.total = o.total + o.step
    o.count = o.count + 1
  end
  return o.total + o.count
end
print(props(10000000))
