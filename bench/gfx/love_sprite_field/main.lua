-- The sprite-field game of tests/gfx/data/sprite_field, drawn by LÖVE with vsync off in a 640 x 480 window:
-- each frame COUNT draws of the 16 x 16 dot (dot.png, copied beside this file by the compare scripts),
-- sprite i at ((37 i + step) mod 624, (53 i + 2 step) mod 464). The arguments are the step the game ends at
-- (300 without it) and the sprites a frame (1,000 without it), as in the game; the frame is cleared to the
-- game's window colour, or with a third argument 1 to the colour of the background layer the compare script
-- gives the game.
local step, last, count, image = 0, 300, 1000, nil

function love.load(args)
  if args[1] then last = tonumber(args[1]) end
  if args[2] then count = tonumber(args[2]) end
  love.window.setMode(640, 480, {vsync = 0})
  -- The compare scripts check that the frames were drawn on the renderer they asked for.
  local name, version, vendor, device = love.graphics.getRendererInfo()
  print(string.format("renderer: %s %s %s %s", name, version, vendor, device))
  if args[3] == "1" then
    love.graphics.setBackgroundColor(0x40 / 255, 0x20 / 255, 0x10 / 255)
  else
    love.graphics.setBackgroundColor(0x20 / 255, 0x20 / 255, 0x20 / 255)
  end
  image = love.graphics.newImage("dot.png")
end

function love.update()
  step = step + 1
  if step >= last then love.event.quit() end
end

function love.draw()
  for i = 0, count - 1 do
    love.graphics.draw(image, (37 * i + step) % 624, (53 * i + 2 * step) % 464)
  end
end
