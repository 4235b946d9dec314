-- A tokenizer over a 1.56 MB text (a 104-byte paragraph with accented letters, repeated 15,000 times), by
-- byte with string.byte: letters (and every byte above 127) make words, digits numbers, each other byte but
-- space and newline one punctuation token; the sum of every byte. Prints the three counts and the sum.
local function scan(text)
  local byte = string.byte
  local words, numbers, others, sum, state = 0, 0, 0, 0, 0
  for i = 1, #text do
    local b = byte(text, i)
    sum = sum + b
    if b >= 128 or (b >= 97 and b <= 122) or (b >= 65 and b <= 90) then
      if state ~= 1 then words = words + 1; state = 1 end
    elseif b >= 48 and b <= 57 then
      if state ~= 2 then numbers = numbers + 1; state = 2 end
    elseif b == 32 or b == 10 then
      state = 0
    else
      others = others + 1; state = 3
    end
  end
  return words .. " " .. numbers .. " " .. others .. " " .. sum
end
local paragraph = "Grüße aus Köln: 42 Äpfel, 7 Birnen; naïve café, 3.14 über alles! The quick brown fox 1234 jumps.\n"
print(scan(string.rep(paragraph, 15000)))
