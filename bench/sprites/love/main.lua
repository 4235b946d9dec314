-- The sprites scene of sprites_bench.cpp, drawn by LÖVE with vsync off: 20,000 draws of a 16 x 16 image,
-- scaled, turned and tinted, half of them 2,000 pixels right of the window. Prints the mean frame time of
-- frames 31 to 330 in milliseconds and quits.
local frames, started = 0, 0
local image

function love.load()
  love.window.setMode(800, 600, {vsync = 0})
  local data = love.image.newImageData(16, 16)
  for y = 0, 15 do
    for x = 0, 15 do
      data:setPixel(x, y, x < 8 and 1 or 0, y < 8 and 1 or 0, 128 / 255, 1)
    end
  end
  image = love.graphics.newImage(data)
end

function love.draw()
  for i = 0, 19999 do
    local k = math.floor(i / 2)
    local x, y = (k % 100) * 8 + 4 + (i % 2) * 2000, math.floor(k / 100) * 6 + 3
    local word = 0xFFFFFF - (i % 7) * 0x202000
    local r, g, b = word % 256, math.floor(word / 256) % 256, math.floor(word / 65536) % 256
    love.graphics.setColor(r / 255, g / 255, b / 255, 1)
    -- Our angles turn counter-clockwise on screen, LÖVE's clockwise.
    love.graphics.draw(image, x, y, -math.rad(i % 360), 0.75, 0.5, 8, 8)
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
