function zq_check_rebuilds(outdir, srcdir)
%ZQ_CHECK_REBUILDS  Assert that zq_build builds what is out of date, and nothing else.
%   ZQ_CHECK_REBUILDS(OUTDIR, SRCDIR) runs zq_build(OUTDIR, SRCDIR) in Octave again and again,
%   with the modification times of its inputs and of the .oct files set in between, and checks
%   each time which functions it builds: one printed line per function built, nothing else, and
%   nothing returned unless asked.  SRCDIR must be a scratch copy of a source tree (the times of
%   its files are changed), and OUTDIR a folder holding a copy of matlab/, whose zq_build.m is
%   the one that runs, and the six .oct files.  Linux only (GNU touch).
all = {'zq_statefilter_stream', 'zq_sosfilter_stream', 'zq_expsmooth_low', 'zq_expsmooth_high', ...
       'zq_bcast_plus', 'zq_bcast_times'};
t0 = floor(time());
% Every input older than the .oct files, and those older than anything built from here on.
touch_at(sprintf('$(find "%s" "%s" -type f)', srcdir, outdir), t0 - 100);
touch_at(fullfile(outdir, '*.oct'), t0 - 60);

expect_built(outdir, srcdir, {}, {}, 'files newer than every input');
% What a call returns only when asked: the sources of each function.
out = evalc('list = zq_build(outdir, srcdir);');
assert(isempty(out) && isequal(size(list), [6 2]), 'zq_build with an output printed "%s"', out);
expect_built(outdir, srcdir, all, {'-force'}, '-force');

% A missing file, and each kind of input newer than the files built from it: only those built.
touch_at(fullfile(outdir, '*.oct'), t0 - 60);
delete(fullfile(outdir, 'zq_bcast_times.oct'));
expect_built(outdir, srcdir, {'zq_bcast_times'}, {}, 'a missing file');
touch_at(fullfile(outdir, 'zq_bcast_times.oct'), t0 - 60);
touch_at(fullfile(srcdir, 'bcast', 'bcast_kernels.h'), t0 - 50);
expect_built(outdir, srcdir, {'zq_bcast_plus', 'zq_bcast_times'}, {}, 'a header of bcast/');
touch_at(fullfile(srcdir, 'expsmooth', 'smooth_kernels.cpp'), t0 - 50);
expect_built(outdir, srcdir, {'zq_expsmooth_low', 'zq_expsmooth_high'}, {}, 'a source of expsmooth/');
touch_at(fullfile(srcdir, 'octave_native', 'oct_exports.map'), t0 - 50);
expect_built(outdir, srcdir, {'zq_statefilter_stream', 'zq_sosfilter_stream'}, {}, 'the export list');
touch_at(fullfile(outdir, 'zq_bcast_plus.oct'), t0 - 60);
touch_at(fullfile(outdir, 'zq_build.m'), t0 - 50);
expect_built(outdir, srcdir, {'zq_bcast_plus'}, {}, 'zq_build.m itself');
expect_built(outdir, srcdir, {}, {}, 'a call after them');
fprintf('zq_build built what was out of date, one line each, and nothing else\n');
end

function expect_built(outdir, srcdir, want, extra, what)
% zq_build(outdir, srcdir, extra{:}) prints exactly one line for each function of want.
out = evalc('zq_build(outdir, srcdir, extra{:})');
got = sort(regexp(out, '[^\n]+', 'match'));
lines = sort(cellfun(@(n) sprintf('zq_build: %s', fullfile(outdir, [n '.oct'])), want, ...
                     'UniformOutput', false));
assert(isequal(got, lines) || (isempty(got) && isempty(lines)), ...
       '%s: zq_build printed\n%s\ninstead of one line for each of: %s', what, out, strjoin(want, ', '));
end

function touch_at(files, seconds)
% Sets the modification time of files (names or a pattern the shell expands) to seconds.
status = system(sprintf('touch -h -d @%d %s', seconds, files));
assert(status == 0, 'could not set the time of %s', files);
end
