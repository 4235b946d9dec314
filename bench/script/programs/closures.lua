-- The method closes over an environment table and reads k from it, as the script language's closures do.
local function make_method(env)
  return function(x) return x + env.k end
end
local function closures(n)
  local method = make_method({k = 3})
  local acc = 0
  for i = 1, n do acc = method(acc) end
  return acc
end
print(closures(10000000))
