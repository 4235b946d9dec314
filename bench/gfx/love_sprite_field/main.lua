-- The sprite-field game of tests/gfx/data/sprite_field, drawn by LÖVE with vsync off in a 640 x 480 window:
-- each frame 1,000 draws of the 16 x 16 dot (dot.png, copied beside this file by compare_love_memory.sh),
-- sprite i at ((37 i + step) mod 624, (53 i + 2 step) mod 464). The first argument is the step the game
-- ends at (300 without it), as in the game.
local step, last, image = 0, 300, nil

function love.load(args)
  if args[1] then last = tonumber(args[1]) end
  love.window.setMode(640, 480, {vsync = 0})
  image = love.graphics.newImage("dot.png")
end

function love.update()
  step = step + 1
  if step >= last then love.event.quit() end
end

function love.draw()
  for i = 0, 999 do
    love.graphics.draw(image, (37 * i + step) % 624, (53 * i + 2 * step) % 464)
  end
end
