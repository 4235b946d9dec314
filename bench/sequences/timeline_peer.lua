-- The timeline step in lua5.4: N entities, each running one shared timeline of 100 moments (steps 0 to 99,
-- empty functions) forwards with loop, for STEPS steps: per entity and step the same walk as the runtime's
-- (the moments in [p, p + speed) found by two bisections, each called with the entity as self, then the
-- position advanced and wrapped past the last moment). Prints the CPU seconds of the steps alone and the
-- number of moments run.
-- usage: lua5.4 timeline_peer.lua N STEPS
local n, steps = tonumber(arg[1]), tonumber(arg[2])

local moment_steps, moment_functions = {}, {}
for i = 1, 100 do
  moment_steps[i] = i - 1
  moment_functions[i] = function(self) end
end
local count = #moment_steps

-- The first position (1-based) whose step is >= x; count + 1 when none.
local function first_at_or_after(x)
  local lo, hi = 1, count + 1
  while lo < hi do
    local mid = (lo + hi) // 2
    if moment_steps[mid] < x then lo = mid + 1 else hi = mid end
  end
  return lo
end

local entities = {}
for i = 1, n do
  entities[i] = {timeline = moment_steps, position = 0.0, previous = 0.0, speed = 1.0, running = true, loop = true}
end

local runs = 0
local start = os.clock()
for _ = 1, steps do
  for i = 1, n do
    local e = entities[i]
    if e.running and e.timeline ~= nil then
      local p, v = e.position, e.speed
      local q = p + v
      local last = first_at_or_after(q) - 1
      for m = first_at_or_after(p), last do
        moment_functions[m](e)
        runs = runs + 1
      end
      if e.position == p then e.position = q end
      e.previous = p
      if e.loop and e.position > moment_steps[count] then e.position = 0.0 end
    end
  end
end
print(string.format("lua5.4 %.4f %d", os.clock() - start, runs))
