-- The moving instances of steps_bench.py as LÖVE runs a game's entities, its JIT off (the interpreter):
-- love.update moves every entity and counts its alarm down, one call a frame, for STEPS frames; the frame
-- loop is LÖVE's own minus drawing and the sleep between frames. With "noalarms" no alarm is ticked, and the
-- end counts the movers and sums their x instead.
--   love bench/objects/steps/love_movers COUNT STEPS [alarms|noalarms]
jit.off()

local W, H, PERIOD = 1024, 768, 30
local count, steps, alarms
local fires, xsum = 0, 0

local Mover = {}
Mover.__index = Mover

function Mover.new(x, y)
  return setmetatable({x = x, y = y, dx = 1 + x % 3, dy = 1 + y % 2, alarm = 1 + x % PERIOD}, Mover)
end

function Mover:update()
  self.x = self.x + self.dx
  self.y = self.y + self.dy
  if self.x < 0 or self.x > W then self.dx = -self.dx end
  if self.y < 0 or self.y > H then self.dy = -self.dy end
end

function Mover:on_alarm()
  fires = fires + 1
  xsum = xsum + self.x
  self.alarm = PERIOD
end

function Mover:tick()
  local a = self.alarm
  if a >= 0 then
    self.alarm = a - 1
    if a == 1 then self:on_alarm() end
  end
end

local movers = {}

function love.load(args)
  count, steps, alarms = tonumber(args[1]), tonumber(args[2]), args[3] ~= "noalarms"
  for i = 0, count - 1 do
    movers[#movers + 1] = Mover.new((i * 37) % W, (i * 91) % H)
  end
end

function love.update(dt)
  for i = 1, #movers do movers[i]:update() end
  if alarms then
    for i = 1, #movers do movers[i]:tick() end
  end
end

function love.run()
  love.load(love.arg.parseGameArguments(arg), arg)
  if love.timer then love.timer.step() end
  local frame = 0
  return function()
    if love.event then
      love.event.pump()
      for name, a in love.event.poll() do
        if name == "quit" then return a or 0 end
      end
    end
    local dt = love.timer and love.timer.step() or 0
    love.update(dt)
    frame = frame + 1
    if frame == steps then
      if not alarms then
        for i = 1, #movers do
          fires = fires + 1
          xsum = xsum + movers[i].x
        end
      end
      print(string.format("fires: %d sum: %d", fires, math.floor(xsum)))
      return 0
    end
  end
end
