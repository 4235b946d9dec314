-- The peer of text_file_bench: io.lines over the same 50 MB file of 10^6 lines, counting them.
-- usage: lua5.4 lines_peer.lua PATH (the path text_file_bench prints)
local path = assert(arg[1], "usage: lua5.4 lines_peer.lua PATH")
local start = os.clock()
local n = 0
for _ in io.lines(path) do n = n + 1 end
local elapsed = os.clock() - start
assert(n == 1000000, "read " .. n .. " lines")
print(string.format("io.lines over %d lines: %.1f ms", n, elapsed * 1000))
