-- The wrapping benchmark of text_bench.cpp in LÖVE: the same 1,000 paragraphs of 400 characters wrapped at
-- 300 pixels with Font:getWrap, DejaVu Sans at 21 pixels (16 points at 96 dpi; compare_love.sh copies the
-- face beside this file). Prints the mean time of 20 wraps after 3 unmeasured ones, and quits.
local function paragraphs(count, length)
  local out = {}
  for p = 0, count - 1 do
    local words, size, i = {}, 0, 0
    while size < length do
      local letters = (i * 7 + p) % 8 + 2
      local word = {}
      for k = 0, letters - 1 do word[#word + 1] = string.char(97 + (i * 13 + k) % 26) end
      words[#words + 1] = table.concat(word) .. " "
      size = size + letters + 1
      i = i + 1
    end
    out[#out + 1] = string.sub(table.concat(words), 1, length)
  end
  return table.concat(out, "\n")
end

function love.load()
  local font = love.graphics.newFont("DejaVuSans.ttf", 21)
  local text = paragraphs(1000, 400)
  local _, lines
  for _ = 1, 3 do _, lines = font:getWrap(text, 300) end
  local started = love.timer.getTime()
  for _ = 1, 20 do _, lines = font:getWrap(text, 300) end
  local ms = (love.timer.getTime() - started) * 1000 / 20
  print(string.format("love wrap ms %.3f lines %d", ms, #lines))
  love.event.quit()
end
