-- The 2,000 cubes of mesh_draw_bench.cpp drawn by LÖVE 11.4 with vsync off: one cube mesh (36 vertices,
-- each face its colour), per-instance world matrices as four column attributes, one drawInstanced call a
-- frame into an 800 x 600 window with a depth buffer. Prints the mean frame time of frames 31 to 330 in
-- milliseconds and quits.
local frames, started = 0, 0
local cube, shader

local function cube_vertices()
  local colours = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}, {200, 40, 200}, {40, 200, 200}}
  local ab = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}
  local out = {}
  for face = 0, 5 do
    local axis = math.floor(face / 2) + 1
    local u, v = (axis == 1) and 2 or 1, (axis == 3) and 2 or 3
    local corners = {}
    for c = 1, 4 do
      local p = {0, 0, 0}
      p[axis] = (face % 2 == 0) and 0.5 or -0.5
      p[u], p[v] = ab[c][1], ab[c][2]
      local col = colours[face + 1]
      corners[c] = {p[1], p[2], p[3], col[1] / 255, col[2] / 255, col[3] / 255, 1}
    end
    for _, i in ipairs({1, 2, 3, 1, 3, 4}) do out[#out + 1] = corners[i] end
  end
  return out
end

-- The column-major world matrix of cube i: the bench's rotation (the unit quaternion 0.6 s, 0.8 s, 0, c of
-- half angle 0.01 i) and grid position.
local function instance(i)
  local half = 0.01 * i
  local x, y, z, w = math.sin(half) * 0.6, math.sin(half) * 0.8, 0, math.cos(half)
  local tx, ty = (i % 50) * 1.6 - 39.2, math.floor(i / 50) * 1.6 - 31.2
  return {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
          2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
          2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
          tx, ty, 0, 1}
end

function love.load()
  love.window.setMode(800, 600, {vsync = 0, depth = 24})
  cube = love.graphics.newMesh({{"VertexPosition", "float", 3}, {"VertexColor", "float", 4}}, cube_vertices(),
                               "triangles", "static")
  local records = {}
  for i = 0, 1999 do records[#records + 1] = instance(i) end
  local columns = love.graphics.newMesh({{"InstanceCol0", "float", 4}, {"InstanceCol1", "float", 4},
                                         {"InstanceCol2", "float", 4}, {"InstanceCol3", "float", 4}},
                                        records, nil, "static")
  for c = 0, 3 do cube:attachAttribute("InstanceCol" .. c, columns, "perinstance") end
  shader = love.graphics.newShader([[
    attribute vec4 InstanceCol0;
    attribute vec4 InstanceCol1;
    attribute vec4 InstanceCol2;
    attribute vec4 InstanceCol3;
    uniform mat4 viewProjection;
    vec4 position(mat4 transform_projection, vec4 vertex_position) {
      mat4 world = mat4(InstanceCol0, InstanceCol1, InstanceCol2, InstanceCol3);
      return viewProjection * world * vertex_position;
    }
  ]], [[
    vec4 effect(vec4 colour, Image texture, vec2 texture_coords, vec2 screen_coords) { return colour; }
  ]])
  -- The camera of the bench: at (0, 0, 60) down -Z, 60 degrees, aspect 4 / 3, near 0.1, far 1000.
  local n, f, t = 0.1, 1000, math.tan(math.pi / 6)
  local a = 800 / 600
  shader:send("viewProjection", "column", {{1 / (a * t), 0, 0, 0}, {0, 1 / t, 0, 0},
                                           {0, 0, -(f + n) / (f - n), -1},
                                           {0, 0, -(f + n) / (f - n) * -60 - 2 * f * n / (f - n), 60}})
end

function love.draw()
  love.graphics.clear(0, 0, 0, 1, true, true)
  love.graphics.setDepthMode("less", true)
  love.graphics.setShader(shader)
  love.graphics.drawInstanced(cube, 2000)
  love.graphics.setShader()
  love.graphics.setDepthMode()
end

function love.update()
  frames = frames + 1
  if frames == 30 then started = love.timer.getTime() end
  if frames == 330 then
    print(string.format("love frame ms %.3f", (love.timer.getTime() - started) * 1000 / 300))
    love.event.quit()
  end
end
