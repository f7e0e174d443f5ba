-- wrk: PUT the document in DOC_FILE to TARGET as a push with a rising stamp. Each wrk thread
-- takes its own account from TOKENS (comma-separated), so threads never race each other's
-- stamps; connections within a thread may still overtake one another, which the server answers
-- with 409 like any stale push. Those are counted apart (done prints them), so the figure of
-- other refusals is one of faults only.
local tokens = {}
for token in (os.getenv("TOKENS") or ""):gmatch("[^,]+") do tokens[#tokens + 1] = token end
local threads = {}

function setup(thread)
  thread:set("token", tokens[#threads % #tokens + 1])
  threads[#threads + 1] = thread
end

local suffix, stamp, headers
function init(args)
  local file = assert(io.open(os.getenv("DOC_FILE"), "rb"))
  suffix = ',"data":' .. file:read("*a") .. "}"
  file:close()
  -- The server's clock in milliseconds (the server refuses stamps far ahead of it), counted up
  -- by a thousandth per push: above every stamp of the runs before, a second or more earlier.
  stamp = os.time() * 1000
  headers = { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. token }
end

function request()
  stamp = stamp + 0.001
  -- Written out whole: Lua would print a number this large with only 14 digits.
  local body = '{"updatedAt":' .. string.format("%.3f", stamp) .. suffix
  return wrk.format("PUT", os.getenv("TARGET"), headers, body)
end

conflicts = 0
function response(status)
  if status == 409 then conflicts = conflicts + 1 end
end

function done()
  local total = 0
  for _, thread in ipairs(threads) do total = total + thread:get("conflicts") end
  io.write(string.format("Stale pushes (409): %d\n", total))
end
