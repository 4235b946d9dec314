-- A 1 MB CSV text split into its fields and joined again, one replacement of every "beta", ten scans for
-- a field found only at the end, an upper-case copy and 10^5 fixed-point formats. Prints a sum of lengths.
local function bench(rows, formats)
  local csv = string.rep("alpha,12345,beta,678.25,gamma;", rows) .. "omega"
  local fields = {}
  local start = 1
  while true do
    local comma = string.find(csv, ",", start, true)
    if not comma then break end
    fields[#fields + 1] = string.sub(csv, start, comma - 1)
    start = comma + 1
  end
  fields[#fields + 1] = string.sub(csv, start)
  local joined = table.concat(fields, "|")
  local replaced = string.gsub(csv, "beta", "BETA!")
  local found = 0
  for _ = 1, 10 do found = found + string.find(csv, "omega", 1, true) end
  local upper = string.upper(csv)
  local width = 0
  for i = 1, formats do width = width + #string.format("%8.2f", i / 7) end
  return #fields + #joined + #replaced + found + #upper + width
end
print(string.format("%.0f", bench(35000, 100000)))
