-- The shapes scene of shapes_bench.cpp, drawn by LÖVE with vsync off. Prints the mean frame time of
-- frames 31 to 330 in milliseconds and quits.
local frames, started = 0, 0

function love.load()
  love.window.setMode(800, 600, {vsync = 0})
end

local function colour(word)
  local r, g, b = word % 256, math.floor(word / 256) % 256, math.floor(word / 65536) % 256
  love.graphics.setColor(r / 255, g / 255, b / 255, 1)
end

function love.draw()
  for i = 0, 9999 do
    local x, y = (i % 100) * 8, math.floor(i / 100) * 6
    colour(0x0000FF + (i % 7) * 0x202000)
    love.graphics.rectangle("fill", x, y, 6, 4)
  end
  for i = 0, 9999 do
    local x, y = (i % 100) * 8, math.floor(i / 100) * 6
    colour(0x00FF00 + (i % 5) * 0x200020)
    love.graphics.line(x, y, x + 7, y + 5)
  end
  for i = 0, 999 do
    local x, y = (i % 40) * 20 + 10, math.floor(i / 40) * 24 + 12
    colour(0xFF0000 + (i % 3) * 0x004040)
    love.graphics.circle("fill", x, y, 9, 24)
  end
end

function love.update()
  frames = frames + 1
  if frames == 30 then started = love.timer.getTime() end
  if frames == 330 then
    print(string.format("love frame ms %.3f", (love.timer.getTime() - started) * 1000 / 300))
    love.event.quit()
  end
end
