-- wrk: PUT the document in DOC_FILE to TARGET as a push with a rising stamp. Each wrk thread
-- takes its own account from TOKENS (comma-separated), so threads never race each other's
-- stamps; connections within a thread may still overtake one another, which the server answers
-- with 409 like any stale push.
local tokens = {}
for token in (os.getenv("TOKENS") or ""):gmatch("[^,]+") do tokens[#tokens + 1] = token end
local next_thread = 1

function setup(thread)
  thread:set("token", tokens[(next_thread - 1) % #tokens + 1])
  next_thread = next_thread + 1
end

local suffix, stamp, headers
function init(args)
  local file = assert(io.open(os.getenv("DOC_FILE"), "rb"))
  suffix = ',"data":' .. file:read("*a") .. "}"
  file:close()
  -- Above every stamp of earlier runs, and far below 2^53.
  stamp = os.time() * 1000000
  headers = { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. token }
end

function request()
  stamp = stamp + 1
  -- Written out whole: Lua would print a number this large with only 14 digits.
  local body = '{"updatedAt":' .. string.format("%.0f", stamp) .. suffix
  return wrk.format("PUT", os.getenv("TARGET"), headers, body)
end
