-- wrk: GET the path in TARGET with the bearer token in TOKENS (first of the list).
local token = (os.getenv("TOKENS") or ""):match("[^,]+")
wrk.method = "GET"
wrk.path = os.getenv("TARGET")
wrk.headers["Authorization"] = "Bearer " .. (token or "")
