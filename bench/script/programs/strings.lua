local function strings(n)
  local s = ""
  for i = 1, n do
    local line = ""
    for j = 1, n do line = line .. "x" end
    s = s .. line
  end
  return s
end
print(strings(1000))
