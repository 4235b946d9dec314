-- The tokenizer of long_bytes over the same 1.56 MB text, by character: utf8.codes over its 1,455,000
-- characters (every letter above 127 one character), the sum of the code points, and each word taken out
-- with string.sub and measured with utf8.len. Prints the four counts and the sum.
local function scan(text)
  local sub, len = string.sub, utf8.len
  local words, letters, numbers, others, sum, state, start = 0, 0, 0, 0, 0, 0, 0
  for p, c in utf8.codes(text) do
    sum = sum + c
    local cls
    if c >= 128 or (c >= 97 and c <= 122) or (c >= 65 and c <= 90) then
      cls = 1
    elseif c >= 48 and c <= 57 then
      cls = 2
    elseif c == 32 or c == 10 then
      cls = 0
    else
      cls = 3
    end
    if state == 1 and cls ~= 1 then letters = letters + len(sub(text, start, p - 1)) end
    if cls == 3 then
      others = others + 1
    elseif cls ~= state then
      if cls == 1 then
        words = words + 1; start = p
      elseif cls == 2 then
        numbers = numbers + 1
      end
    end
    state = cls
  end
  return words .. " " .. letters .. " " .. numbers .. " " .. others .. " " .. sum
end
local paragraph = "Grüße aus Köln: 42 Äpfel, 7 Birnen; naïve café, 3.14 über alles! The quick brown fox 1234 jumps.\n"
print(scan(string.rep(paragraph, 15000)))
