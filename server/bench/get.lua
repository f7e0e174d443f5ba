-- wrk: GET the path in TARGET with the bearer token in TOKENS (first of the list), naming the
-- entity tag in IF_NONE_MATCH when set.
local token = (os.getenv("TOKENS") or ""):match("[^,]+")
wrk.method = "GET"
wrk.path = os.getenv("TARGET")
wrk.headers["Authorization"] = "Bearer " .. (token or "")
local tag = os.getenv("IF_NONE_MATCH")
if tag and tag ~= "" then wrk.headers["If-None-Match"] = tag end
