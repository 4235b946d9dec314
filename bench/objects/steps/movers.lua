-- The moving instances of steps_bench.py written the way a LOVE game updates its entities: a table of
-- objects with an update method (move, bounce at the room's edges) and an alarm that re-arms itself; with
-- "noalarms" no alarm is ticked, and the end counts the movers and sums their x instead.
--   lua5.4 movers.lua COUNT STEPS [alarms|noalarms]
local count, steps = tonumber(arg[1]), tonumber(arg[2])
local alarms = arg[3] ~= "noalarms"
local W, H, PERIOD = 1024, 768, 30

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
for i = 0, count - 1 do
  movers[#movers + 1] = Mover.new((i * 37) % W, (i * 91) % H)
end
if alarms then
  for _ = 1, steps do
    for i = 1, #movers do movers[i]:update() end
    for i = 1, #movers do movers[i]:tick() end
  end
else
  for _ = 1, steps do
    for i = 1, #movers do movers[i]:update() end
  end
  for i = 1, #movers do
    fires = fires + 1
    xsum = xsum + movers[i].x
  end
end
print(string.format("fires: %d sum: %d", fires, math.floor(xsum)))
