-- Drives a headless Ardour session for the host tests, in two runs of its own:
--
--   ardour7-lua session.lua WORK_FOLDER create
--     records the test source into a stereo track at 48 kHz, puts the effect on that track and
--     exports the session range as 32-bit float WAV files into WORK_FOLDER/exports:
--       auto.wav        the amount at Auto
--       plus60.wav      the amount at +60, set through Ardour's parameter interface
--       automation.wav  an automation lane stepping the amount Auto -> +80 -> Auto, and one switching
--                       the bypass on and off again (times below)
--       saved.wav       the amount at +40 with Ardour's bypass on
--     then saves the session with those settings and closes it.
--   ardour7-lua session.lua WORK_FOLDER reopen
--     loads the saved session and exports it as loaded: reopened.wav
--   ardour7-lua session.lua WORK_FOLDER reopen-on
--     loads it again and exports it with the bypass off: reopened-on.wav
--
-- Each run prints what the test reads, one "result NAME VALUE..." line each, then "result done".

local work, phase = arg[1], arg[2]
assert (work and (phase == "create" or phase == "reopen" or phase == "reopen-on"),
	"usage: session.lua WORK_FOLDER create|reopen|reopen-on")

local rate = 48000
local sourceSeconds = 8
local presetId = "0d7c4c8a-5e2b-4f61-8d3e-2b9a6c1e4f70" -- the test's 32-bit float WAV preset
-- Automation points, in seconds.
local toPlus80, backToAuto, bypassOn, bypassOff = 2.0, 4.0, 5.0, 6.5

local function result (...)
	local fields = { ... }
	for i = 1, #fields do fields[i] = tostring (fields[i]) end
	print ("result " .. table.concat (fields, " "))
end

local function waitUntil (condition)
	for _ = 1, 3000 do
		if condition () then return end
		ARDOUR.LuaAPI.usleep (10000)
	end
	error ("timed out")
end

local function newTrack (name)
	local tracks = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	assert (tracks:size () == 1, "no track")
	return tracks:front ()
end

local function onlyRegion (track)
	local found
	for region in track:playlist ():region_list ():iter () do
		assert (not found, "more than one region")
		found = region
	end
	assert (found, "no region")
	return found
end

-- Lets the process thread pick up parameter and state changes, and finish what it was doing.
local function settle ()
	ARDOUR.LuaAPI.usleep (100000)
end

local range = {}

-- A fresh exporter for every export (a used one exports nothing), and only one at a time: they share
-- the session's export handler. Each goes once its export has finished, except the one of a loaded
-- session (see reopen).
local keptExporter

local function export (name)
	local exporter = Session:simple_export ()
	assert (exporter:set_preset (presetId), "export preset not found")
	exporter:set_folder (work .. "/exports")
	exporter:set_name (name)
	exporter:set_range (range.first, range.last)
	assert (exporter:run_export (), "export " .. name .. " failed")
	settle ()
	if phase ~= "create" then
		keptExporter = exporter
		return
	end
	exporter = nil
	collectgarbage ()
end

local function effectOn (track)
	local effect = track:nth_plugin (0)
	assert (not effect:isnil (), "no effect on the track")
	return effect
end

-- The value in the parameter's own units (the amount -100..+100, the bypass 0 or 1).
local function parameter (effect, index)
	local value = ARDOUR.LuaAPI.get_processor_param (effect, index, true) -- also returns the ok flag
	return value
end

local function setParameter (effect, index, value)
	assert (ARDOUR.LuaAPI.set_processor_param (effect, index, value), "parameter not set")
end

-- The Dummy backend needs no audio device. Recording runs ten times faster than real time; exports
-- run freewheeling anyway.
local function startEngine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (backend, "no Dummy backend")
	backend:set_device_name ("Silence")
	backend:set_driver ("10x Speed")
end

local function regionRange (region)
	range.first = region:position ():samples ()
	range.last = range.first + region:length ():samples ()
end

-- The session and its source: the test signal, recorded, so that the test can hand the very same
-- samples to the renderer. Returns the track holding the recording.
local function recordSource ()
	local source = newTrack ("source")
	local track = newTrack ("varnel")
	local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Tovin Test Source")
	assert (not generator:isnil (), "test source not found")
	assert (source:add_processor_by_index (generator, 0, nil, true) == 0, "test source not added")
	source:output ():disconnect_all (nil)
	track:input ():disconnect_all (nil)
	for c = 0, 1 do
		assert (track:input ():audio (c):connect (source:output ():audio (c):name ()) == 0, "not connected")
	end

	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	waitUntil (function () return Session:transport_sample () >= rate * sourceSeconds end)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitUntil (function () return not Session:transport_rolling () end)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	Session:disable_record (false, false)
	settle ()

	-- From here on the track plays its recording only.
	track:input ():disconnect_all (nil)
	source:set_active (false, nil)

	local region = onlyRegion (track)
	-- Exactly the seconds asked for (the transport stops a cycle or two later).
	assert (region:position ():samples () == 0 and region:length ():samples () >= rate * sourceSeconds,
		"recording too short")
	region:trim_end (Temporal.timepos_t (rate * sourceSeconds))
	-- Ardour fades every region in and out over 64 samples; the renderer gets the file as it is.
	local audio = region:to_audioregion ()
	audio:set_fade_in_active (false)
	audio:set_fade_out_active (false)
	regionRange (region)
	for c = 0, 1 do result ("source", c, region:source (c):to_filesource ():path ()) end
	result ("range", range.first, range.last, region:start ():samples ())
	return track
end

-- Stepped lanes: each value holds until the next point; times in samples from the range's start.
local function automate (effect, index, points)
	local list = ARDOUR.LuaAPI.plugin_automation (effect, index)
	assert (not list:isnil (), "no automation lane")
	list:clear_list ()
	assert (list:set_interpolation (Evoral.InterpolationStyle.Discrete), "no stepped automation")
	for _, point in ipairs (points) do
		list:add (Temporal.timepos_t (range.first + point[1]), point[2], false, false)
	end
	local control = effect:to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
	assert (not control:isnil (), "no automation control")
	control:set_automation_state (ARDOUR.AutoState.Play)
	return control
end

local function at (seconds) return math.floor (seconds * rate + 0.5) end

local function create ()
	startEngine ()
	assert (create_session (work .. "/session", "host", rate), "session not created")
	assert (Session:nominal_sample_rate () == rate, "wrong rate")
	local track = recordSource ()

	local effect = ARDOUR.LuaAPI.new_plugin (Session, "Tovin Varnel", ARDOUR.PluginType.VST3, "")
	assert (not effect:isnil (), "effect not found")
	assert (track:add_processor_by_index (effect, 0, nil, true) == 0, "effect not added")
	settle ()
	result ("latency", effect:signal_latency ())

	export ("auto")
	setParameter (effect, 0, 60)
	settle ()
	result ("plus60", parameter (effect, 0))
	export ("plus60")

	setParameter (effect, 0, 0)
	local lanes = {
		automate (effect, 0, { { 0, 0 }, { at (toPlus80), 80 }, { at (backToAuto), 0 } }),
		automate (effect, 1, { { 0, 0 }, { at (bypassOn), 1 }, { at (bypassOff), 0 } }),
	}
	result ("automation", toPlus80, backToAuto, bypassOn, bypassOff)
	export ("automation")
	for _, control in ipairs (lanes) do
		control:set_automation_state (ARDOUR.AutoState.Off)
		control:alist ():clear_list ()
	end

	setParameter (effect, 0, 40)
	effect:to_insert ():enable (false) -- Ardour's bypass switch
	settle ()
	result ("saved", parameter (effect, 0), parameter (effect, 1))
	export ("saved")
	assert (Session:save_state ("", false, false, false, false, false) == 0, "session not saved")
end

-- A loaded session exports once, and its run ends without tearing the session down: Ardour 7's
-- headless runner crashes now and then (with or without the effect in the session) as it finishes
-- such an export or drops the exporter and the session. The test repeats a run that dies of a signal.
local function reopen (withBypassOff)
	startEngine ()
	assert (load_session (work .. "/session", "host"), "session not loaded")
	local route = Session:route_by_name ("varnel")
	assert (not route:isnil (), "track not found after loading")
	local track = route:to_track ()
	regionRange (onlyRegion (track))
	local effect = effectOn (track)
	settle ()
	if withBypassOff then
		effect:to_insert ():enable (true)
		settle ()
		export ("reopened-on")
	else
		result ("reopened", parameter (effect, 0), parameter (effect, 1), effect:to_insert ():enabled ())
		export ("reopened")
	end
end

if phase == "create" then
	create ()
	-- Nothing may hold a session object once the session is gone: Ardour would free it a second
	-- time. The phase kept its own in locals, unreachable by now.
	collectgarbage ()
	close_session ()
	result ("done")
else
	reopen (phase == "reopen-on")
	result ("done")
	io.stdout:flush ()
	AudioEngine:stop ()
	os.exit (0)
end
