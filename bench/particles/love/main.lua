-- The peer of update_bench.cpp: 100,000 particles emitted at once from one point with speeds 60 to 180
-- pixels a second in every direction, a downward acceleration of 360 pixels a second squared (0.1 a step at
-- 60 steps a second), three colours and alpha over their life and a growing size, lifetime 1000 steps;
-- then 600 updates of a 60th of a second. Prints the CPU time of the updates in milliseconds and quits.
function love.load()
  local data = love.image.newImageData(1, 1)
  data:setPixel(0, 0, 1, 1, 1, 1)
  local image = love.graphics.newImage(data)
  local ps = love.graphics.newParticleSystem(image, 100000)
  ps:setParticleLifetime(1000 / 60, 1000 / 60)
  ps:setSpeed(60, 180)
  ps:setSpread(2 * math.pi)
  ps:setLinearAcceleration(0, 360, 0, 360)
  ps:setColors(1, 0, 0, 1, 0, 1, 0, 0.6, 0, 0, 1, 0.1)
  ps:setSizes(1, 2)
  ps:setPosition(320, 240)
  ps:emit(100000)
  local started = os.clock()
  for _ = 1, 600 do ps:update(1 / 60) end
  local cpu = (os.clock() - started) * 1000
  print(string.format("love update ms %.1f particles %d", cpu, ps:getCount()))
  love.event.quit()
end
