ardour {
	["type"] = "dsp",
	name = "Tovin Test Source",
	category = "Utility",
	license = "MIT",
	author = "Tovin",
	description = [[Stereo test signal for the host tests: white noise with a narrow 4 kHz resonance (+18 dB, Q 16).
The same samples every time the transport starts rolling.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local seeds = { 12345, 67890 }
local state, z1, z2
local b0, b1, b2, a1, a2
local rolling = false

local function restart ()
	state = { seeds[1], seeds[2] }
	z1 = { 0, 0 }
	z2 = { 0, 0 }
end

-- A peaking filter (RBJ) on the noise: the resonance the effect is there to find.
function dsp_init (rate)
	local gain = 10 ^ (18 / 40)
	local w0 = 2 * math.pi * 4000 / rate
	local alpha = math.sin (w0) / (2 * 16)
	local a0 = 1 + alpha / gain
	b0 = (1 + alpha * gain) / a0
	b1 = -2 * math.cos (w0) / a0
	b2 = (1 - alpha * gain) / a0
	a1 = b1
	a2 = (1 - alpha / gain) / a0
	restart ()
end

function dsp_run (ins, outs, n_samples)
	local now = Session:transport_rolling ()
	if now and not rolling then restart () end
	rolling = now
	for c = 1, 2 do
		local out = outs[c]:array ()
		local s, y1, y2 = state[c], z1[c], z2[c]
		for i = 1, n_samples do
			-- A 31-bit linear congruential generator: the same noise in any Lua.
			s = (s * 1103515245 + 12345) % 2147483648
			local x = 0.05 * (s / 1073741824 - 1)
			local y = b0 * x + y1
			y1 = b1 * x - a1 * y + y2
			y2 = b2 * x - a2 * y
			out[i] = y
		end
		state[c], z1[c], z2[c] = s, y1, y2
	end
end
