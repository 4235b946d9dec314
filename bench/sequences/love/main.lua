-- The scene of draw_bench.cpp, drawn by LÖVE with vsync off in an 800 x 600 window: 500 copies, each at its
-- own head of a 60-frame loop, of four 8 x 8 sprites moving 12 pixels down along their linear position tracks
-- and one stencil clip (an 8 x 8 mask drawn into the stencil, a 16 x 16 subject moving across it drawn where
-- the stencil is set, the mask drawn again to clear it), all from one 64 x 64 image. Prints the mean frame
-- time of frames 31 to 330 in milliseconds and quits.
local frames, started = 0, 0
local image, small, large
local LENGTH, COUNT = 60, 500

function love.load()
  love.window.setMode(800, 600, {vsync = 0, stencil = true})
  love.graphics.setDefaultFilter("nearest", "nearest")
  -- Opaque texels coloured by their position, as the benchmark's page.
  local data = love.image.newImageData(64, 64)
  for y = 0, 63 do
    for x = 0, 63 do data:setPixel(x, y, (x * 4 % 256) / 255, (y * 4 % 256) / 255, (255 - x * 4) % 256 / 255, 1) end
  end
  image = love.graphics.newImage(data)
  small = love.graphics.newQuad(0, 0, 8, 8, 64, 64)
  large = love.graphics.newQuad(0, 0, 16, 16, 64, 64)
end

local mask_x, mask_y
local function mask()
  love.graphics.draw(image, small, mask_x, mask_y)
end

function love.draw()
  for i = 0, COUNT - 1 do
    local x, y = (i % 25) * 32 + 8, math.floor(i / 25) * 30 + 2
    local t = ((frames + i) % LENGTH) / LENGTH
    for k = 0, 3 do
      love.graphics.draw(image, small, x + k * 6, y + 12 * t)
    end
    mask_x, mask_y = x + 4, y + 20
    love.graphics.stencil(mask, "replace", 1, true)
    love.graphics.setStencilTest("greater", 0)
    love.graphics.draw(image, large, x - 8 + 16 * t, y + 16)
    love.graphics.setStencilTest()
    love.graphics.stencil(mask, "replace", 0, true)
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
