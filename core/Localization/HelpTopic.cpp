/*
 * Holds the help texts in Chinese and English together with the raw name of each topic. title(),
 * body() and technicalNote() fetch a topic's record through texts() and let localized() pick one
 * text of a pair, so the language is decided at the call and no choice is kept. Reading a raw name
 * back walks allHelpTopics() and compares with rawValue(). A new topic therefore needs a case in
 * both switches and a place in the enumeration that the walk reaches.
 */
#include "HelpTopic.h"

namespace halvet {

// The integers are cast straight to topics, which relies on enumerators numbered from 0 without
// gaps. A case placed after launchAtLogin would be left out of the list, and helpTopicFromRaw()
// could then not find it.
QList<HelpTopic> allHelpTopics()
{
    QList<HelpTopic> topics;
    // launchAtLogin is the last case.
    for (int i = 0; i <= static_cast<int>(HelpTopic::launchAtLogin); ++i)
        topics.append(static_cast<HelpTopic>(i));
    return topics;
}

// The names are spelled out instead of derived from the enumerators, so renaming an enumerator
// leaves the accepted text as it is. They have to stay distinct: the search in helpTopicFromRaw()
// returns the first match, which would hide a later topic with the same name.
QString rawValue(HelpTopic topic)
{
    // Without a default label, a compiler that checks switches over enumerations can point to a
    // topic that has no name yet.
    switch (topic) {
    case HelpTopic::backupPlans:
        return QStringLiteral("backup_plans");
    case HelpTopic::storageLocations:
        return QStringLiteral("storage_locations");
    case HelpTopic::sourceFolders:
        return QStringLiteral("source_folders");
    case HelpTopic::multiDest321:
        return QStringLiteral("multi_dest_321");
    case HelpTopic::wakeCatchup:
        return QStringLiteral("wake_catchup");
    case HelpTopic::preventSleep:
        return QStringLiteral("prevent_sleep");
    case HelpTopic::smartGuards:
        return QStringLiteral("smart_guards");
    case HelpTopic::dedupCompression:
        return QStringLiteral("dedup_compression");
    case HelpTopic::integrityCheck:
        return QStringLiteral("integrity_check");
    case HelpTopic::autoCheck:
        return QStringLiteral("auto_check");
    case HelpTopic::recoveryKit:
        return QStringLiteral("recovery_kit");
    case HelpTopic::pruneSnapshots:
        return QStringLiteral("prune_snapshots");
    case HelpTopic::staleLock:
        return QStringLiteral("stale_lock");
    case HelpTopic::autoMountBackup:
        return QStringLiteral("auto_mount_backup");
    case HelpTopic::fullDiskAccess:
        return QStringLiteral("full_disk_access");
    case HelpTopic::partialWarningExit3:
        return QStringLiteral("partial_warning_exit3");
    case HelpTopic::masterKey:
        return QStringLiteral("master_key");
    case HelpTopic::sshTofu:
        return QStringLiteral("ssh_tofu");
    case HelpTopic::devDotfiles:
        return QStringLiteral("dev_dotfiles");
    case HelpTopic::devCaches:
        return QStringLiteral("dev_caches");
    case HelpTopic::cloudPlaceholders:
        return QStringLiteral("cloud_placeholders");
    case HelpTopic::maxFileSize:
        return QStringLiteral("max_file_size");
    case HelpTopic::customGlobs:
        return QStringLiteral("custom_globs");
    case HelpTopic::conflictPolicy:
        return QStringLiteral("conflict_policy");
    case HelpTopic::zeroSecretAudit:
        return QStringLiteral("zero_secret_audit");
    case HelpTopic::launchAtLogin:
        return QStringLiteral("launch_at_login");
    }
    // A value that matches no case ends here with a null text, for example a topic cast from an
    // integer beyond the last enumerator.
    return {};
}

// The match is exact and case-sensitive: "master_key" gives masterKey, while "Master_Key",
// "masterKey" and an empty text give nullopt.
std::optional<HelpTopic> helpTopicFromRaw(const QString &raw)
{
    for (auto topic : allHelpTopics()) {
        if (rawValue(topic) == raw)
            return topic;
    }
    return std::nullopt;
}

// The texts are shown exactly as written here, full-width punctuation of the Chinese texts included.
const HelpTopicTexts &texts(HelpTopic topic)
{
    // Each case has braces of its own because the records share one name, which also hides the
    // function's name inside them. A record is built on the first call for its topic and lasts
    // until the program ends, so returning a reference to it is valid. The language runs that
    // initialization once even when several threads arrive together.
    switch (topic) {
    case HelpTopic::backupPlans: {
        // The texts are matched by position: Chinese title, English title, Chinese body, English
        // body, Chinese note, English note. All six have the same type, so swapping two of them
        // compiles and shows the wrong text.
        static const HelpTopicTexts texts{
            QStringLiteral("什么是「备份计划」"),
            QStringLiteral("What is a Backup Plan?"),
            QStringLiteral("备份计划定义“备份哪些本地文件、按什么频率与保留策略、加密写入到哪个或哪些存储位置”。同一个计划可保护多个文件夹和单个配置文件。"),
            QStringLiteral("A Backup Plan defines which local folders and files to protect, on what schedule and retention rules, and which Storage Locations receive the encrypted snapshots."),
            QStringLiteral("支持 1 对 1 或 1 对多目标写入"),
            QStringLiteral("Supports 1-to-1 or 1-to-many encrypted targets")
        };
        return texts;
    }
    // The destinations named are examples, introduced as such in both languages, and do not form a
    // list of what is supported. The repository format v2 in the note is plain text that follows
    // no setting.
    case HelpTopic::storageLocations: {
        static const HelpTopicTexts texts{
            QStringLiteral("什么是「存储位置」"),
            QStringLiteral("What is a Storage Location?"),
            QStringLiteral("存储位置是存放加密快照的最终目的地，例如 Cloudflare R2、阿里云 OSS、家里群晖 NAS 或移动硬盘。"),
            QStringLiteral("A Storage Location is a destination repository such as Cloudflare R2, Aliyun OSS, Synology NAS, or an external SSD."),
            QStringLiteral("兼容标准开源 restic 仓库格式 v2"),
            QStringLiteral("Standard open-source restic v2 repository format")
        };
        return texts;
    }
    // The tilde in ~/.gitconfig is only shown, so nothing here expands it to a home folder. Both
    // bodies put chunking and encryption before the transfer, and the note about uploading changed
    // chunks builds on that order.
    case HelpTopic::sourceFolders: {
        static const HelpTopicTexts texts{
            QStringLiteral("备份源目录与单文件"),
            QStringLiteral("Source Folders & Files"),
            QStringLiteral("每行对应一个独立文件夹或单个配置文件（如 ~/.gitconfig）。所有文件均先在电脑本地切块并用 AES-256 加密，然后再传输至目标位置。"),
            QStringLiteral("Each row represents a distinct folder or individual config file such as ~/.gitconfig. Data is chunked and encrypted locally with AES-256 before upload."),
            QStringLiteral("增量快照仅上传发生变动的加密数据块"),
            QStringLiteral("Incremental runs only upload changed encrypted chunks")
        };
        return texts;
    }
    // The body explains the title's numbers in their order: 3 copies, 2 kinds of media, 1 copy
    // off-site. The notes speak of destinations served one after another, so wording that suggests
    // parallel uploads would contradict them.
    case HelpTopic::multiDest321: {
        static const HelpTopicTexts texts{
            QStringLiteral("3-2-1 多副本备份策略"),
            QStringLiteral("3-2-1 Backup Strategy"),
            QStringLiteral("业界标准的容灾原则：至少保留 3 份数据副本、存放在 2 种不同介质（如本机 + 移动硬盘/NAS）、并确保其中 1 份位于异地云端，防范单点硬件损坏或勒索丢失。"),
            QStringLiteral("Industry best practice: keep 3 copies of data on 2 different media types (such as NAS or external SSD), with at least 1 copy off-site in cloud storage."),
            QStringLiteral("同一源目录列表按队列顺序加密同步至多个目标"),
            QStringLiteral("Serial per-repository sync across multiple destinations")
        };
        return texts;
    }
    // The body tells what happens after a missed run and the note tells what sets it off. Only the
    // English note names logind; the Chinese one speaks of system wake events in general.
    case HelpTopic::wakeCatchup: {
        static const HelpTopicTexts texts{
            QStringLiteral("休眠唤醒自动补跑"),
            QStringLiteral("Wake Catch-Up"),
            QStringLiteral("如果到了预设的定时备份时间，您的电脑正处于合盖或休眠状态，Halvet 会在下次唤醒电脑时自动检测错过的任务并在后台立即补跑。"),
            QStringLiteral("If a scheduled backup time passes while your computer is asleep, Halvet automatically catches up the missed run when your computer wakes."),
            QStringLiteral("监听 Linux 系统级唤醒事件触发调度检查"),
            QStringLiteral("Triggered by Linux logind wake notifications")
        };
        return texts;
    }
    // Both bodies limit the inhibitor to the time a backup runs and mention its release at the
    // end. The Chinese one also gives unfinished locks as a reason, the situation that staleLock
    // explains.
    case HelpTopic::preventSleep: {
        static const HelpTopicTexts texts{
            QStringLiteral("备份期间阻止休眠"),
            QStringLiteral("Prevent Sleep While Backing Up"),
            QStringLiteral("当大体积增量上传正在进行时，临时阻止电脑自动进入空闲休眠，避免网络连接中断或留下未完成的临时锁；备份结束后立即恢复系统正常休眠策略。"),
            QStringLiteral("Temporarily holds a Linux sleep inhibitor while an active backup is running so large uploads do not drop mid-transfer, then releases it immediately upon completion."),
            QStringLiteral("系统机制：logind idle inhibitor"),
            QStringLiteral("Linux logind idle inhibitor")
        };
        return texts;
    }
    // The two conditions are independent. As described, a metered connection defers a run at any
    // charge, while the battery counts only without AC power and below 20%: on an unmetered
    // connection, 15% while plugged in or 50% on battery defers nothing. The 20% is typed into
    // both bodies and comes from no constant, so a changed limit has to be edited twice.
    case HelpTopic::smartGuards: {
        static const HelpTopicTexts texts{
            QStringLiteral("按流量计费的网络连接与低电量智能暂停"),
            QStringLiteral("Metered Connection & Low-Battery Guards"),
            QStringLiteral("当检测到电脑正在使用按流量计费的网络连接，或未接入电源且电池电量低于 20% 时，自动推迟定时备份；网络不再按流量计费或接通电源后立即恢复。"),
            QStringLiteral("Automatically defers scheduled backups when on a metered connection or on battery below 20%, and resumes once the connection is no longer metered or on AC power."),
            QStringLiteral("基于 Linux NetworkManager 费用标记与 UPower 电量状态"),
            QStringLiteral("Uses Linux NetworkManager expensive check & UPower battery level")
        };
        return texts;
    }
    // The steps are told in the order they depend on: duplicates are dropped first, the remaining
    // chunks are compressed, and encryption comes last, because encrypted data hardly compresses.
    // Keep that order when rewording either body.
    case HelpTopic::dedupCompression: {
        static const HelpTopicTexts texts{
            QStringLiteral("跨文件去重与 zstd 压缩"),
            QStringLiteral("Deduplication & zstd Compression"),
            QStringLiteral("所有文件都会先按内容分块并自动去除重复片段（例如复制多次的文档或未改动的图片仅存一份），随后采用 zstd 算法压缩，因此云端实际占用远小于本地原始体积。"),
            QStringLiteral("Files are split with content-defined chunking to deduplicate identical blocks across snapshots and files, then compressed with zstd before encryption."),
            QStringLiteral("只存储与加密唯一的数据块内容"),
            QStringLiteral("Only unique compressed data chunks are uploaded")
        };
        return texts;
    }
    // The note names restic check without options. The variant that reads a share of the pack data
    // belongs to autoCheck, so the two topics should stay distinguishable.
    case HelpTopic::integrityCheck: {
        static const HelpTopicTexts texts{
            QStringLiteral("数据完整性校验"),
            QStringLiteral("Integrity Verification"),
            QStringLiteral("验证远端或磁盘仓库的目录树、索引与加密数据包的校验和是否完整，及时发现因硬盘坏道、断电或存储服务端异常导致的损坏。"),
            QStringLiteral("Verifies repository pack indices, snapshot trees, and cryptographic checksums to detect silent corruption early."),
            QStringLiteral("对应底层命令：restic check"),
            QStringLiteral("Runs restic check")
        };
        return texts;
    }
    // The Chinese body states a monthly interval where the English one says "periodically", so a
    // changed interval means editing the Chinese text. The option in the note makes restic read
    // part of the pack data instead of all of it, which is why both notes mention limited download
    // traffic.
    case HelpTopic::autoCheck: {
        static const HelpTopicTexts texts{
            QStringLiteral("后台定期静默校验"),
            QStringLiteral("Automated Periodic Verification"),
            QStringLiteral("每月在后台按比例抽样读取真实加密数据块并解密校验签名，无需人工惦记就能长期确认历史备份确实“能完整恢复”，异常时立即发送系统通知。"),
            QStringLiteral("Periodically reads and verifies a rotating subset of remote encrypted data packs in the background and notifies you immediately if any mismatch appears."),
            QStringLiteral("抽样校验控制下行带宽：restic check --read-data-subset"),
            QStringLiteral("Uses restic check --read-data-subset to limit egress")
        };
        return texts;
    }
    // This topic has no technical note, and the two empty texts keep the last positions of the
    // record visibly filled. The 260-bit figure appears again under masterKey and has to agree
    // with it.
    case HelpTopic::recoveryKit: {
        static const HelpTopicTexts texts{
            QStringLiteral("什么是《应急恢复文档》"),
            QStringLiteral("Emergency Recovery Kit"),
            QStringLiteral("一张可离线保存或打印的单页 PDF 文档，记录了仓库连接地址、260-bit 加密主密钥、二维码以及标准开源命令行恢复步骤。即使脱离 Halvet，也能在任何电脑上解密取回全部数据。"),
            QStringLiteral("A single-page offline PDF containing your repository URI, 260-bit Master Key, QR code, and stock restic CLI instructions so you can recover everything even without Halvet."),
            QString(),
            QString()
        };
        return texts;
    }
    // The bodies draw a line that matters for deletion: a plan's automatic retention thins the
    // snapshots that plan made, and others wait for a manual prune. A snapshot made with restic on
    // the command line is thus described as surviving the automatic runs. The note shows --prune
    // because forget alone drops snapshots and leaves their unreferenced data in the repository.
    case HelpTopic::pruneSnapshots: {
        static const HelpTopicTexts texts{
            QStringLiteral("快照保留与空间回收"),
            QStringLiteral("Snapshot Retention & Pruning"),
            QStringLiteral("按保留规则自动或手动移除过期的历史快照索引，并对不再被任何快照引用的旧数据块执行打包清理，从而真实释放云端存储空间并控制存储费用。计划的自动轮转只清理该计划自己生成的快照；不属于任何计划的快照（由 restic 本身、其他程序或旧版本生成）只有在存储位置页面手动清理时才会被清理。"),
            QStringLiteral("Removes expired snapshot references according to your retention schedule and repacks or deletes unreferenced data packs to reclaim actual storage space. A plan's automatic retention thins only the snapshots that plan made; snapshots made outside any plan (by restic itself, another program or an older version) are thinned only by a manual prune on the location's page."),
            QStringLiteral("对应底层命令：restic forget --prune"),
            QStringLiteral("Runs restic forget --prune")
        };
        return texts;
    }
    // Exit code 11 is the one restic returns when it cannot lock the repository, which links the
    // note to the situation in the body. Both bodies tie the cleanup to an interrupted run, since
    // the same kind of lock also protects a run that is still working.
    case HelpTopic::staleLock: {
        static const HelpTopicTexts texts{
            QStringLiteral("陈旧排他锁与清理"),
            QStringLiteral("Stale Repository Lock Recovery"),
            QStringLiteral("restic 在执行写入或压缩清理前会对仓库加锁，防止多设备或双任务并发损坏索引。若备份中途突然断电或强制关机，该锁可能未及释放，可在此安全清理。"),
            QStringLiteral("Repositories use lock files during writes to prevent concurrent corruption. If an upload is interrupted by power loss or force-quit, clearing stale locks unblocks future runs."),
            QStringLiteral("对应退出码 Exit 11 · 清理命令 restic unlock"),
            QStringLiteral("Triggered by Exit Code 11 · runs restic unlock")
        };
        return texts;
    }
    // The Chinese body opens by limiting the feature to local external volumes and quotes the
    // state shown while the drive is unplugged. That label is repeated here as plain text, so
    // renaming it elsewhere does not change this sentence.
    case HelpTopic::autoMountBackup: {
        static const HelpTopicTexts texts{
            QStringLiteral("接入移动硬盘时自动备份"),
            QStringLiteral("Auto-Backup on External Drive Connect"),
            QStringLiteral("仅对本地外置卷有效。当您把指定的移动硬盘（例如 Samsung T7）插入电脑时，后台自动触发一次增量同步；平时拔掉硬盘时不会报错，状态会保持为「磁盘未连接」。"),
            QStringLiteral("Watches for this external drive volume to mount and automatically runs an incremental backup without interrupting you with errors when unplugged."),
            QStringLiteral("基于 Linux mountinfo 磁盘挂载通知"),
            QStringLiteral("Powered by Linux volume mount notifications")
        };
        return texts;
    }
    // The texts explain that Linux has no separate grant of this kind, and that a sandbox is where
    // access can be missing. The note is a command to be typed as it stands, so it is the same in
    // both languages; it is still given twice because localized() picks from a pair.
    case HelpTopic::fullDiskAccess: {
        static const HelpTopicTexts texts{
            QStringLiteral("文件访问权限"),
            QStringLiteral("File Access"),
            QStringLiteral("Linux 没有单独的文件访问授权：Halvet 能读取的，就是当前用户能读取的。在沙盒（例如 Flatpak）中运行时，需允许 Halvet 访问主文件夹，定时备份才不会跳过「桌面」「文档」以及 ~/.ssh 等重要文件夹。"),
            QStringLiteral("Linux has no separate file access permission: Halvet reads what your user can read. In a sandbox such as Flatpak, allow Halvet to access your home folder so scheduled backups do not skip Desktop, Documents, and dotfiles like ~/.ssh."),
            QStringLiteral("flatpak override --user --filesystem=home app.halvet.Halvet"),
            QStringLiteral("flatpak override --user --filesystem=home app.halvet.Halvet")
        };
        return texts;
    }
    // restic returns exit code 3 when some source data could not be read but a snapshot was still
    // made. The texts therefore speak of skipped files and a valid snapshot, not of a failed
    // backup.
    case HelpTopic::partialWarningExit3: {
        static const HelpTopicTexts texts{
            QStringLiteral("部分文件跳过提示"),
            QStringLiteral("Partial Files Skipped"),
            QStringLiteral("当源目录中有个别文件正被系统进程独占锁定或权限不足时，备份引擎会跳过这几个文件并继续完成其余全部数据的加密写入，已生成的历史快照依然完全有效。"),
            QStringLiteral("When a few files are locked by another process or unreadable, the engine skips only those files while producing a valid, restorable snapshot for everything else."),
            QStringLiteral("对应 restic 状态码 Exit Code 3"),
            QStringLiteral("Corresponds to restic Exit Code 3")
        };
        return texts;
    }
    // Crockford Base32 carries 5 bits in a character, so a 260-bit key fills exactly 52
    // characters, while 256 bits would leave the last one partly used. The note lists names of
    // algorithms, which need no translation, and is the same in both languages.
    case HelpTopic::masterKey: {
        static const HelpTopicTexts texts{
            QStringLiteral("260-bit 加密主密钥与零知识"),
            QStringLiteral("260-bit Master Key & Zero-Knowledge"),
            QStringLiteral("由系统密码学随机数生成器生成的高熵密钥，仅存储在您本机的 Linux 登录密钥环中。Halvet 与云厂商均无法查看或找回密钥，请务必保存《应急恢复文档》。"),
            QStringLiteral("Generated via CSPRNG and stored exclusively in your Linux Login keyring. Neither Halvet nor your storage provider can recover a lost key—always export a Recovery Kit."),
            QStringLiteral("Crockford Base32 · AES-256-CTR + Poly1305-AES + scrypt"),
            QStringLiteral("Crockford Base32 · AES-256-CTR + Poly1305-AES + scrypt")
        };
        return texts;
    }
    // BatchMode=yes makes ssh fail instead of asking for a password or passphrase. That is the
    // ground for the statement that a background job does not hang at a prompt, so the option and
    // the sentence belong together.
    case HelpTopic::sshTofu: {
        static const HelpTopicTexts texts{
            QStringLiteral("SSH 主机公钥指纹校验"),
            QStringLiteral("SSH Host Key Verification"),
            QStringLiteral("首次配置 SFTP 时自动探测并锁定 NAS 服务器的 Ed25519 公钥指纹，防范后续连接遭遇中间人篡改；后台运行采用非交互模式，不会在后台卡住等待密码输入。"),
            QStringLiteral("Pins your NAS server’s Ed25519 host fingerprint on first connection to prevent spoofing, running strictly non-interactively in background jobs."),
            QStringLiteral("SSH BatchMode=yes · Ed25519 指纹校验"),
            QStringLiteral("SSH BatchMode=yes · Ed25519 fingerprint pinning")
        };
        return texts;
    }
    // The count of 3 is written out in both bodies and stands for two folders and one file. Adding
    // a path to the list means changing the number as well, in both languages.
    case HelpTopic::devDotfiles: {
        static const HelpTopicTexts texts{
            QStringLiteral("常用开发配置一键拆行添加"),
            QStringLiteral("Developer Dotfiles Quick Add"),
            QStringLiteral("点击后会将 ~/.ssh、~/.kube、~/.gitconfig 作为 3 条独立路径分别添加到列表，方便您日后单独管理、查看体积或移除其中某一项。"),
            QStringLiteral("Adds ~/.ssh and ~/.kube directories plus ~/.gitconfig as 3 separate rows so each path can be managed individually."),
            QStringLiteral("自动区分目录与单配置文件图标"),
            QStringLiteral("Distinguishes folder and single-file icons")
        };
        return texts;
    }
    // The folders are examples of one criterion: their content is large and can be built again
    // from the project. The Chinese note also mentions a summary of what was ignored, which the
    // English one leaves out.
    case HelpTopic::devCaches: {
        static const HelpTopicTexts texts{
            QStringLiteral("排除开发者构建缓存"),
            QStringLiteral("Exclude Developer Build Caches"),
            QStringLiteral("自动跳过 node_modules、Xcode DerivedData、Python .venv、Rust target 等体积庞大且随时可重新生成的依赖与编译产物目录，显著提升首轮上传速度并节省空间。"),
            QStringLiteral("Automatically skips large rebuildable directories such as node_modules, Xcode DerivedData, .venv, and target, dramatically speeding up backups."),
            QStringLiteral("生成多条 --exclude 规则并记录忽略摘要"),
            QStringLiteral("Generates restic --exclude rules automatically")
        };
        return texts;
    }
    // The body describes the purpose of the option in general, and the note limits it: on Linux
    // the switch leaves the backup as it is. The note has to stay with the body, which on its own
    // would promise an effect that Linux users do not get.
    case HelpTopic::cloudPlaceholders: {
        static const HelpTopicTexts texts{
            QStringLiteral("跳过未下载云盘占位文件"),
            QStringLiteral("Skip Cloud Drive Placeholders"),
            QStringLiteral("如果您的文档目录由云盘客户端（如 OneDrive）同步且存在“仅在云端”的占位文件，开启此项可避免备份扫描强行把几十 GB 云端文件重新下载回本地磁盘。"),
            QStringLiteral("Prevents backup scans from downloading cloud-only placeholder files kept by a cloud drive client such as OneDrive."),
            QStringLiteral("restic 仅在 Windows 与 macOS 上提供 --exclude-cloud-files：在 Linux 上此开关不改变备份内容"),
            QStringLiteral("restic offers --exclude-cloud-files on Windows and macOS only: on Linux this switch leaves the backup unchanged")
        };
        return texts;
    }
    // The <N> is shown to the reader as it stands, since technicalNote() fills nothing in. A cap
    // of 4 would be passed as "--exclude-larger-than 4G", the G being restic's suffix for the
    // unit.
    case HelpTopic::maxFileSize: {
        static const HelpTopicTexts texts{
            QStringLiteral("跳过超大单文件上限"),
            QStringLiteral("Oversized Single-File Cap"),
            QStringLiteral("对超过设定体积阈值的单个大文件（如虚拟机镜像 .vmdk/.qcow2 或系统安装包 .iso）自动跳过，避免一次性占用大量云端流量与容量配额。"),
            QStringLiteral("Automatically skips individual files exceeding your chosen size threshold such as VM disk images or ISO installers."),
            QStringLiteral("对应参数：restic --exclude-larger-than <N>G"),
            QStringLiteral("Passes restic --exclude-larger-than <N>G")
        };
        return texts;
    }
    // In the examples a single star stays within one name, while a double star spans any number of
    // folders, so the Cache pattern matches such a folder at any depth. A pattern without
    // wildcards, like the last example, matches an item of exactly that name.
    case HelpTopic::customGlobs: {
        static const HelpTopicTexts texts{
            QStringLiteral("自定义排除规则语法"),
            QStringLiteral("Custom Exclusion Patterns"),
            QStringLiteral("每行填写一条规则，支持通配符匹配文件扩展名或子目录路径，匹配命中的项目将不会进入加密与上传流程。可在下方“实时路径测试器”立即验证是否生效。"),
            QStringLiteral("Enter one Glob pattern per line to skip matching extensions or paths. Test any path right below using the live matcher."),
            QStringLiteral("常用示例：*.tmp、*.iso、**/Cache/**、.DS_Store"),
            QStringLiteral("Examples: *.tmp, *.iso, **/Cache/**, .DS_Store")
        };
        return texts;
    }
    // Both bodies give the number of policies in words or digits and then name them, so a fifth
    // one changes the count and the list in each language. The note recommends the separate
    // subfolder because a newly created folder leaves the existing files untouched.
    case HelpTopic::conflictPolicy: {
        static const HelpTopicTexts texts{
            QStringLiteral("同名文件冲突处理策略"),
            QStringLiteral("File Conflict Resolution"),
            QStringLiteral("支持 4 种还原策略：「独立恢复子目录」（最安全，将快照内容恢复到新建的 Halvet-Restore-... 目录）、「跳过同名文件」、「仅当快照更新时覆盖」，以及「直接覆盖现有文件」。"),
            QStringLiteral("Four safe restore behaviors: Isolated Subfolder (creates a dedicated Halvet-Restore-... folder), Skip Existing, Overwrite If Newer, or Overwrite Always."),
            QStringLiteral("推荐优先恢复到独立恢复子目录，确认无误后再整理"),
            QStringLiteral("Isolated Subfolder is always safest for browsing or verification")
        };
        return texts;
    }
    // Mode 0600 lets the owner read and write and gives nobody else access; the English body
    // states the mode, the Chinese one describes it. The path in the note is fixed text and does
    // not follow a configuration folder that was moved, for example through XDG_CONFIG_HOME.
    case HelpTopic::zeroSecretAudit: {
        static const HelpTopicTexts texts{
            QStringLiteral("本地配置零密钥明文审计"),
            QStringLiteral("Zero-Secret Configuration Audit"),
            QStringLiteral("本地配置文件权限严格锁定为仅当前用户可读，且内部仅保存路径与连接 URI 等非敏感结构；所有仓库主密钥与云端 Secret 全部加密隔离于 Linux 登录密钥环。"),
            QStringLiteral("Local JSON config stores only non-sensitive profile metadata with 0600 permissions; all master keys and cloud secrets reside solely in the Linux Login keyring."),
            QStringLiteral("路径：~/.config/Halvet/profiles.json"),
            QStringLiteral("~/.config/Halvet/profiles.json")
        };
        return texts;
    }
    // XDG autostart entries are started by the desktop session as the user who logged in. That is
    // why the body can say that no privileged process is installed and that the desktop's own
    // settings show the entry.
    case HelpTopic::launchAtLogin: {
        static const HelpTopicTexts texts{
            QStringLiteral("系统原生开机自启动"),
            QStringLiteral("Native Launch at Login"),
            QStringLiteral("通过桌面环境标准的开机自启动机制注册后台启动，不在系统里安插额外常驻提权进程，您可以在桌面环境的「开机自启动」设置中随时查看或管理。"),
            QStringLiteral("Registers via the desktop's standard autostart without installing privileged root daemons, and remains visible in your desktop's Autostart settings."),
            QStringLiteral("系统接口：XDG autostart"),
            QStringLiteral("Powered by XDG autostart")
        };
        return texts;
    }
    }
    // A topic without a case gets this lasting empty record, so the three accessors below return
    // empty texts for it. It is static because a reference to an ordinary local would dangle after
    // the return.
    static const HelpTopicTexts none;
    return none;
}

// The record is borrowed by reference, and the chosen text is returned as a value of its own.
QString title(HelpTopic topic, AppLanguage language)
{
    const HelpTopicTexts &t = texts(topic);
    return localized(language, t.titleZh, t.titleEn);
}

QString body(HelpTopic topic, AppLanguage language)
{
    const HelpTopicTexts &t = texts(topic);
    // Chinese goes first, as localized() expects. Both arguments are strings, so swapping them
    // would compile and give each reader the other language.
    return localized(language, t.bodyZh, t.bodyEn);
}

// The result is empty for recoveryKit in either language, so a caller that reserves a line for the
// note should test for that.
QString technicalNote(HelpTopic topic, AppLanguage language)
{
    const HelpTopicTexts &t = texts(topic);
    return localized(language, t.techZh, t.techEn);
}

} // namespace halvet
