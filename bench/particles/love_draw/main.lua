-- The peer of draw_bench.cpp: a ParticleSystem of 10,000 still 16 x 16 white squares spread over an 800 x 600
-- frame, tinted and at alpha 0.8, drawn by LÖVE with vsync off. Prints the mean frame time of frames 31 to
-- 330 in milliseconds and quits.
local frames, started = 0, 0
local ps

function love.load()
  love.window.setMode(800, 600, {vsync = 0})
  local data = love.image.newImageData(16, 16)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  ps = love.graphics.newParticleSystem(love.graphics.newImage(data), 10000)
  ps:setParticleLifetime(1e6, 1e6)
  ps:setSpeed(0, 0)
  ps:setEmissionArea("uniform", 400, 300)
  ps:setPosition(400, 300)
  ps:setColors(1, 0.5, 0.5, 0.8)
  ps:emit(10000)
end

function love.draw()
  love.graphics.draw(ps)
end

function love.update()
  frames = frames + 1
  if frames == 30 then started = love.timer.getTime() end
  if frames == 330 then
    print(string.format("love frame ms %.3f particles %d", (love.timer.getTime() - started) * 1000 / 300,
                        ps:getCount()))
    love.event.quit()
  end
end
