-- Lua 5.4's peer of the vector chain benchmark: a three-component vector table with methods that change the
-- receiver and return it, and `count` rounds of v:add(w):multiplyScalar(0.5):normalize(). Prints v.x.
local count = tonumber(arg and arg[1]) or 1000000
local sqrt = math.sqrt

local Vec3 = {}
Vec3.__index = Vec3
local function new(x, y, z) return setmetatable({x = x, y = y, z = z}, Vec3) end
function Vec3:add(r)
  self.x, self.y, self.z = self.x + r.x, self.y + r.y, self.z + r.z
  return self
end
function Vec3:multiplyScalar(s)
  self.x, self.y, self.z = self.x * s, self.y * s, self.z * s
  return self
end
function Vec3:normalize()
  local l = sqrt(self.x * self.x + self.y * self.y + self.z * self.z)
  if l <= 1e-8 then
    self.x, self.y, self.z = 0, 0, 0
  else
    self.x, self.y, self.z = self.x / l, self.y / l, self.z / l
  end
  return self
end

local v, w = new(1, 2, 3), new(0.5, -0.25, 2)
for _ = 1, count do v:add(w):multiplyScalar(0.5):normalize() end
print(string.format("x %.5f", v.x))
