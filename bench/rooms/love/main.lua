-- The room of room_drawing_bench.cpp, drawn by LÖVE with vsync off in a 640 x 480 window: a 100 x 75 map
-- of 16 x 16 tiles and 2,000 sprites, each in a SpriteBatch filled once, and 500 sprites drawn one by one
-- every frame (the instances), all from one 256 x 256 image, the view scrolling right by a pixel a frame.
-- Prints the mean frame time of frames 31 to 330 in milliseconds and quits.
local frames, started, scroll = 0, 0, 0
local image, tiles, sprites, sprite_quad

function love.load()
  love.window.setMode(640, 480, {vsync = 0})
  love.graphics.setDefaultFilter("nearest", "nearest")
  -- Opaque texels coloured by their position, as the benchmark's page.
  local data = love.image.newImageData(256, 256)
  for y = 0, 255 do
    for x = 0, 255 do data:setPixel(x, y, x / 255, y / 255, (255 - x) / 255, 1) end
  end
  image = love.graphics.newImage(data)
  -- The tileset: the page's 64 x 64 corner, 4 columns of 16 x 16 tiles.
  local tile_quads = {}
  for t = 0, 15 do
    tile_quads[t] = love.graphics.newQuad((t % 4) * 16, math.floor(t / 4) * 16, 16, 16, 256, 256)
  end
  tiles = love.graphics.newSpriteBatch(image, 100 * 75, "static")
  for i = 0, 100 * 75 - 1 do
    tiles:add(tile_quads[1 + i % 15], (i % 100) * 16, math.floor(i / 100) * 16)
  end
  sprite_quad = love.graphics.newQuad(0, 0, 16, 16, 256, 256)
  sprites = love.graphics.newSpriteBatch(image, 2000, "static")
  for i = 0, 1999 do
    sprites:add(sprite_quad, (i % 50) * 32, math.floor(i / 50) * 30)
  end
end

function love.draw()
  love.graphics.translate(-scroll, 0)
  love.graphics.draw(tiles)
  love.graphics.draw(sprites)
  for i = 0, 499 do
    love.graphics.draw(image, sprite_quad, (i % 25) * 64 + 8, math.floor(i / 25) * 60 + 8)
  end
end

function love.update()
  scroll = (scroll + 1) % (1600 - 640)
  frames = frames + 1
  if frames == 30 then started = love.timer.getTime() end
  if frames == 330 then
    print(string.format("love frame ms %.3f", (love.timer.getTime() - started) * 1000 / 300))
    love.event.quit()
  end
end
