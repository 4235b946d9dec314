-- A 1.6 MB text built from 60,000 lines: each line joins a counter's text and two of seven words (four of
-- them with letters above 127) with .., the lines go into a table and table.concat joins them. Prints the
-- text's byte length and character count.
local function build(n, words)
  local lines = {}
  for i = 1, n do
    local line = "item " .. i
    line = line .. ": "
    line = line .. words[i % 7 + 1]
    line = line .. " "
    line = line .. words[i * 3 % 7 + 1]
    line = line .. ";\n"
    lines[#lines + 1] = line
  end
  local text = table.concat(lines)
  return #text .. " " .. utf8.len(text)
end
print(build(60000, {"alpha", "Grüße", "café", "naïve", "Köln", "omega", "€uro"}))
