-- wrk: sign in with the account in LOGIN_EMAIL and LOGIN_PASSWORD.
wrk.method = "POST"
wrk.path = "/api/auth/login"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"email":"' .. os.getenv("LOGIN_EMAIL") .. '","password":"' ..
    os.getenv("LOGIN_PASSWORD") .. '"}'
